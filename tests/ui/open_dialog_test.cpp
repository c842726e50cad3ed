// The open dialog that also opens a folder, Qt's own dialog clicked as a user clicks it: a
// selected Maildir is opened rather than entered, the Maildir it shows is opened with nothing
// selected, and any other folder is entered and a file chosen in it as before.
#include <gtest/gtest.h>

#include <functional>

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "dialogs.h"
#include "ui_test_support.h"

namespace vantrel {
namespace {

using testing::Find;

class OpenDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }
  void SetUp() override {
    QDir().mkpath(scratch.Path("Mail/cur"));
    QDir().mkpath(scratch.Path("Mail/new"));
    QDir().mkpath(scratch.Path("plain"));
    scratch.Write("plain/box", "From - Mon Jan 01 10:00:00 2024\n");
  }

  // Opens the dialog in `folder` and, once it is up, does `user` to it.
  std::optional<QString> Ask(const QString& folder, std::function<void(QFileDialog*)> user) {
    kit::FileDialogSpec spec;
    spec.title = "Open Mail File";
    spec.initialFolder = folder;
    spec.opensFolder = [this](const QString& path) { return path == scratch.Path("Mail"); };
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      user(dialog);
      if (dialog->isVisible()) dialog->reject();
    });
    return kit::QtDialogProvider().AskFile(spec);
  }

  // Waits until the dialog lists `name` in the folder it shows, and clicks it.
  static void ClickEntry(QFileDialog* dialog, const QString& name) {
    auto* view = Find<QListView>(dialog, "listView");
    QModelIndex entry;
    QElapsedTimer waited;
    waited.start();
    while (!entry.isValid() && waited.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      const QModelIndex root = view->rootIndex();
      for (int row = 0; row < view->model()->rowCount(root); ++row)
        if (view->model()->index(row, 0, root).data().toString() == name)
          entry = view->model()->index(row, 0, root);
    }
    ASSERT_TRUE(entry.isValid()) << name.toStdString() << " is not listed";
    view->scrollTo(entry);
    const QPointF at = view->visualRect(entry).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent click(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                        Qt::NoModifier);
      QCoreApplication::sendEvent(view->viewport(), &click);
    }
    QCoreApplication::processEvents();
  }

  static QPushButton* OpenButton(QFileDialog* dialog) {
    QCoreApplication::processEvents();
    return Find<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Open);
  }

  testing::ScratchFolder scratch;
};

TEST_F(OpenDialog, ASelectedMaildirIsOpenedNotEntered) {
  const auto chosen = Ask(scratch.Path(""), [](QFileDialog* dialog) {
    ClickEntry(dialog, "Mail");
    ASSERT_TRUE(OpenButton(dialog)->isEnabled());
    OpenButton(dialog)->click();
  });
  EXPECT_EQ(chosen, scratch.Path("Mail"));
}

TEST_F(OpenDialog, TheMaildirShownIsOpenedWhileNothingIsSelected) {
  const auto chosen = Ask(scratch.Path("Mail"), [](QFileDialog* dialog) {
    ClickEntry(dialog, "cur");  // listed, then the selection cleared again
    dialog->findChild<QAbstractItemView*>("listView")->clearSelection();
    QPushButton* open = OpenButton(dialog);
    ASSERT_TRUE(open->isEnabled());
    open->click();
  });
  EXPECT_EQ(chosen, scratch.Path("Mail"));
}

TEST_F(OpenDialog, AnotherFolderIsEnteredAndAFileInItIsChosenAsBefore) {
  QString entered;
  const auto chosen = Ask(scratch.Path(""), [&](QFileDialog* dialog) {
    ClickEntry(dialog, "plain");
    OpenButton(dialog)->click();
    entered = dialog->directory().absolutePath();
    ASSERT_TRUE(dialog->isVisible());
    ClickEntry(dialog, "box");
    OpenButton(dialog)->click();
  });
  EXPECT_EQ(entered, scratch.Path("plain"));
  EXPECT_EQ(chosen, scratch.Path("plain/box"));
}

}  // namespace
}  // namespace vantrel
