// A mail whose header texts are raw UTF-8 (CJK, symbols, an emoji), run through the whole
// program: the stop shows them whole, the save dialog proposes the name as it is, and the
// detached file gets exactly that name.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include "mail_fixture.h"
#include "program_fixture.h"

namespace vantrel {
namespace {

using testing::Find;

const QString kSubject = QString::fromUtf8("日本語の件名 ✓");
const QString kName = QString::fromUtf8("Grüße 🎉.pdf");
const QByteArray kBody = "%PDF-1.4 not really\n";

class AnyScript : public testing::ProgramFixture {};

TEST_F(AnyScript, StopShowsCjkSubjectAndEmojiNameAndDetachKeepsTheName) {
  QDir().mkpath(scratch.Path("saved"));
  scratch.Write("Inbox", testing::MailWithAttachments({{kName.toUtf8(), "application/pdf", kBody}},
                                                      kSubject.toUtf8()));
  dialogs.files.push_back(scratch.Path("Inbox"));
  const QString saveAs = scratch.Path("saved/" + kName);
  QString subject, file;
  const int status = RunProgram({
      [&](QWidget* w) {
        subject = Find<QLineEdit>(w, "TextbSubject")->text();
        file = Find<QLineEdit>(w, "TextbFile")->text();
        Find<QAbstractButton>(w, "optb_Detach")->click();
        dialogs.files.push_back(saveAs);
        Find<QAbstractButton>(w, "cb_DoIt")->click();
      },
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(subject, kSubject);
  EXPECT_EQ(file, kName);
  ASSERT_EQ(dialogs.fileRequests.size(), 3u);
  EXPECT_EQ(dialogs.fileRequests[1].proposedName, kName);
  EXPECT_EQ(scratch.Read("saved/" + kName), kBody);
}

}  // namespace
}  // namespace vantrel
