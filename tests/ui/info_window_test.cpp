// The information window: the built-in text, shown in a modal window rebuilt at every
// opening and closed by "Done".
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "help_text.h"
#include "info_window.h"
#include "ui_test_support.h"

namespace vantrel {
namespace {

using testing::Find;

// Checks the built-in help text line by line and then the modal window that displays it. Opening
// that window blocks the caller, so ReadAndPressDoneWhenOpen is called first: it queues a reader
// that fills a ShownWindow and presses "Done", after which the opening call returns and the record
// can be compared.
TEST(HelpText, EveryLineEndsInCrLfAndTheListedLinesKeepTheirTrailingBlank) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Each round takes the text up to the next CR LF and moves start past both characters. For
  // "a\r\nb\r\n" start goes 0, 3, 6 and ends at the size; text without a final CR LF would leave
  // it smaller.
  for (std::size_t end; (end = HelpText.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(HelpText.substr(start, end - start));
  }
  EXPECT_EQ(start, HelpText.size()) << "text after the last CR LF";
  ASSERT_EQ(lines.size(), 29u);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
  }
  // Numbers count from 1, so a line is read at number - 1. The comparison works both ways: a
  // listed line must end in a blank and an unlisted one must not.
  const std::set<int> blankEnded = {1, 2, 9, 10, 13, 15, 17, 25};
  for (int number = 1; number <= 29; ++number) {
    const std::string& line = lines[number - 1];
    EXPECT_EQ(!line.empty() && line.back() == ' ', blankEnded.contains(number)) << number;
  }
  for (int empty : {4, 6, 12, 16, 19, 21, 24, 27, 28}) EXPECT_TRUE(lines[empty - 1].empty());
  EXPECT_EQ(lines[21], "File 'Vantrel.ini' memorizes paths. It is created");
  EXPECT_EQ(lines[28], "Version 0.8");
}

// Reads what the open information window shows, then presses "Done".
struct ShownWindow {
  QString title;
  QString text;
  bool readOnly = false;
  bool modal = false;
  QWidget* widget = nullptr;
};

// The caller's record is captured by reference and must live until the opening call has returned,
// since the lambda runs during that call.
void ReadAndPressDoneWhenOpen(ShownWindow& shown) {
  QTimer::singleShot(0, [&shown] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    shown.widget = dialog;
    shown.title = dialog->windowTitle();
    shown.modal = dialog->isModal();
    auto* text = Find<QPlainTextEdit>(dialog, "textb_Info");
    ASSERT_NE(text, nullptr);
    shown.text = text->toPlainText();
    shown.readOnly = text->isReadOnly();
    Find<QPushButton>(dialog, "cb_Done")->click();
  });
}

TEST(InfoWindow, ShowsTheGivenTextModallyAndDoneClosesIt) {
  testing::EnsureApplication();
  InfoForm info;
  // The same InfoForm is opened twice, to show that it can build its window again after the first
  // one is gone.
  for (int opening = 0; opening < 2; ++opening) {
    InfoFormFDXStruct record{HelpText};
    ShownWindow shown;
    ReadAndPressDoneWhenOpen(shown);
    EXPECT_TRUE(info.OpenInformationWindow(nullptr, &record));
    EXPECT_EQ(shown.title, "Application Information");
    EXPECT_TRUE(shown.modal);
    EXPECT_TRUE(shown.readOnly);
    // The text widget returns its lines separated by a plain line feed, so the CR LF pairs are
    // reduced before comparing.
    EXPECT_EQ(shown.text, QString::fromStdString(HelpText).replace("\r\n", "\n"));
    EXPECT_FALSE(info.Exists()) << "the window is destroyed after each opening";
    EXPECT_EQ(info.textb_Info, nullptr);
    EXPECT_EQ(info.cb_Done, nullptr);
  }
}

// A null record is allowed: the window opens and closes as usual, the call still returns true, and
// the text box is empty.
TEST(InfoWindow, WithoutARecordShowsItsOwnEmptiedText) {
  testing::EnsureApplication();
  InfoForm info;
  ShownWindow shown;
  ReadAndPressDoneWhenOpen(shown);
  EXPECT_TRUE(info.OpenInformationWindow(nullptr, nullptr));
  EXPECT_TRUE(shown.text.isEmpty());
}

}  // namespace
}  // namespace vantrel
