// Put in place and Undo through the real window: the decisions clicked on the window's
// widgets, the end box's and the told box's own buttons clicked, Undo taken from the
// window's menu; the mail file's bytes checked after each.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <deque>
#include <functional>

#include "backup_place.h"
#include "mail_fixture.h"
#include "program_fixture.h"

namespace vantrel {
namespace {

using testing::Find;

// Message boxes shown as the program shows them, each answered by a click on the button of
// the text next in `clicks`; file dialogs answered by the fixture's script.
class RealMessageBoxes final : public kit::DialogProvider {
 public:
  explicit RealMessageBoxes(testing::ScriptedDialogs& files) : files_(files) {
    kit::SetDialogProvider(this);
  }
  ~RealMessageBoxes() override { kit::SetDialogProvider(&files_); }
  RealMessageBoxes(const RealMessageBoxes&) = delete;
  RealMessageBoxes& operator=(const RealMessageBoxes&) = delete;

  std::deque<QString> clicks;
  std::vector<QString> captions;

  std::optional<QString> AskFile(const kit::FileDialogSpec& spec) override {
    return files_.AskFile(spec);
  }
  kit::MessageBoxAnswer AskMessage(const kit::MessageBoxSpec& spec) override {
    captions.push_back(spec.caption);
    const QString click = clicks.empty() ? QStringLiteral("OK") : clicks.front();
    if (!clicks.empty()) clicks.pop_front();
    QTimer::singleShot(0, [click] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      for (QAbstractButton* button : box->buttons()) {
        if (QString(button->text()).remove('&') == click) return button->click();
      }
      ADD_FAILURE() << "no button " << click.toStdString();
      box->done(0);
    });
    return kit::QtDialogProvider().AskMessage(spec);
  }

 private:
  testing::ScriptedDialogs& files_;
};

QWidget* MainWindowWith(const char* action) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->findChild<QAction*>(QString::fromLatin1(action)) != nullptr) return w;
  return nullptr;
}

class PutInPlaceWindow : public testing::ProgramFixture {
 protected:
  const QByteArray mail_ = testing::MailWithAttachments(
      {{"notes.txt", "text/plain", "Hello, world!\n"}, {"a.bin", "application/pdf", "%PDF"}});
  const QString backup_ =
      QString::fromStdString(backup::TodaysBackupFolderName()) + QStringLiteral("/Inbox");

  std::vector<Step> DeleteBoth() {
    const Step deleteOne = [](QWidget* w) {
      Find<QAbstractButton>(w, "optb_Delete")->click();
      Find<QAbstractButton>(w, "cb_DoIt")->click();
    };
    return {deleteOne, deleteOne};
  }
};

TEST_F(PutInPlaceWindow, TheEndBoxPutsTheResultInPlaceAndTheMenuUndoesIt) {
  scratch.Write("Inbox", mail_);
  dialogs.files.push_back(scratch.Path("Inbox"));
  RealMessageBoxes boxes(dialogs);
  boxes.clicks = {"Put in place", "OK"};
  QByteArray placed, newFile, kept, undone;
  bool asked = false;
  // At the open dialog for the next mail file: the result is in place; Undo from the menu.
  dialogs.onFile = [&](const kit::FileDialogSpec&) {
    if (asked || !scratch.Exists(backup_)) return;
    asked = true;
    placed = scratch.Read("Inbox");
    newFile = scratch.Exists("Inbox.new") ? scratch.Read("Inbox.new") : "(none)";
    kept = scratch.Read(backup_);
    QWidget* window = MainWindowWith("undoPutInPlaceAction");
    ASSERT_NE(window, nullptr);
    boxes.clicks.push_back("OK");
    window->findChild<QAction*>(QStringLiteral("undoPutInPlaceAction"))->trigger();
    undone = scratch.Read("Inbox");
  };
  EXPECT_EQ(RunProgram(DeleteBoth()), 0);
  ASSERT_TRUE(asked) << "nothing was put in place";
  EXPECT_EQ(boxes.captions, (std::vector<QString>{"End of process", "Put in place", "Undo"}));
  EXPECT_TRUE(placed.contains("notes.txt"));
  EXPECT_FALSE(placed.contains(QByteArray("Hello, world!\n").toBase64()));
  EXPECT_EQ(newFile, "(none)") << "the new file is the mail file now";
  EXPECT_EQ(kept, mail_);
  EXPECT_EQ(undone, mail_);
}

TEST_F(PutInPlaceWindow, UndoInTheToldBoxGivesTheOriginalBack) {
  scratch.Write("Inbox", mail_);
  dialogs.files.push_back(scratch.Path("Inbox"));
  RealMessageBoxes boxes(dialogs);
  boxes.clicks = {"Put in place", "Undo", "OK"};
  EXPECT_EQ(RunProgram(DeleteBoth()), 0);
  EXPECT_EQ(boxes.captions, (std::vector<QString>{"End of process", "Put in place", "Undo"}));
  EXPECT_EQ(scratch.Read("Inbox"), mail_);
  EXPECT_EQ(scratch.Read(backup_), mail_) << "the original stays in the backup as well";
}

TEST_F(PutInPlaceWindow, TheMenusRestoreFromABackupPutsTheOriginalBack) {
  scratch.Write("Inbox", mail_);
  dialogs.files.push_back(scratch.Path("Inbox"));
  RealMessageBoxes boxes(dialogs);
  boxes.clicks = {"Put in place", "OK"};
  QByteArray placed, restored;
  bool asked = false;
  // At the open dialog for the next mail file: the backup's original, then the mail file.
  dialogs.onFile = [&](const kit::FileDialogSpec&) {
    if (asked || !scratch.Exists(backup_)) return;
    asked = true;
    placed = scratch.Read("Inbox");
    dialogs.files = {scratch.Path(backup_), scratch.Path("Inbox")};
    boxes.clicks.push_back("OK");
    MainWindowWith("restoreBackupAction")
        ->findChild<QAction*>(QStringLiteral("restoreBackupAction"))
        ->trigger();
    restored = scratch.Read("Inbox");
  };
  EXPECT_EQ(RunProgram(DeleteBoth()), 0);
  ASSERT_TRUE(asked) << "nothing was put in place";
  EXPECT_EQ(boxes.captions,
            (std::vector<QString>{"End of process", "Put in place", "Restore from a backup"}));
  EXPECT_NE(placed, mail_);
  EXPECT_EQ(restored, mail_);
}

}  // namespace
}  // namespace vantrel
