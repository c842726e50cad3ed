// The window leaves Thunderbird's own part in place of a removed attachment when the last
// line of Vantrel.ini asks for it; without the line it keeps the listing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QRegularExpression>
#include <cstdlib>

#include "mail_fixture.h"
#include "program_fixture.h"

namespace vantrel {
namespace {

using testing::Find;

class ThunderbirdPartsWindow : public testing::ProgramFixture {
 protected:
  // The new file after Delete at the one stop.
  QByteArray DeleteTheAttachment(const QByteArray& settings) {
    scratch.Write("prog/Vantrel.ini", settings);
    return DeleteTheAttachment();
  }
  // The same with the settings file as it stands.
  QByteArray DeleteTheAttachment() {
    scratch.Write("Inbox", mail_);
    QFile::remove(scratch.Path("Inbox.new"));  // the last run's result, which would be asked about
    dialogs.files.push_back(scratch.Path("Inbox"));
    EXPECT_EQ(RunProgram({[](QWidget* w) {
                Find<QAbstractButton>(w, "optb_Delete")->click();
                Find<QAbstractButton>(w, "cb_DoIt")->click();
              }}),
              0);
    return scratch.Read("Inbox.new");
  }
  const QByteArray mail_ =
      testing::MailWithAttachments({{"plan.pdf", "application/pdf", "%PDF-1.4\n"}});
};

TEST_F(ThunderbirdPartsWindow, TheLineInTheSettingsFileAsksForThunderbirdsDeletedPart) {
  const QByteArray folder = QByteArray::fromStdString(scratch.Dir());
  QByteArray out = DeleteTheAttachment(folder + "\nPlaceholders=thunderbird\n");
  // Matches a date such as "Mon Jan 12 10:00:00 2004". It differs from run to run, so it is
  // swapped for a fixed word before the whole file is compared.
  const QRegularExpression date(
      "date=\"[A-Z][a-z]{2} [A-Z][a-z]{2} \\d\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\"");
  ASSERT_TRUE(date.match(QString::fromLatin1(out)).hasMatch()) << out.toStdString();
  // Latin-1 maps each byte to one character and back, so the bytes around the date come through
  // unchanged.
  out = QString::fromLatin1(out).replace(date, "date=\"DATE\"").toLatin1();
  const QByteArray part =
      "--sep\r\n"
      "Content-Type: text/x-moz-deleted; name=\"Deleted: plan.pdf\"\r\n"
      "Content-Transfer-Encoding: 8bit\r\n"
      "Content-Disposition: inline; filename=\"Deleted: plan.pdf\"\r\n"
      "X-Mozilla-Altered: AttachmentDeleted; date=\"DATE\"\r\n"
      "\r\n"
      "You deleted an attachment from this message. The original MIME headers for the "
      "attachment were:\r\n"
      "Content-Type: application/pdf; name=\"plan.pdf\"\r\n"
      "Content-Transfer-Encoding: base64\r\n"
      "Content-Disposition: attachment; filename=\"plan.pdf\"\r\n"
      "\r\n"
      "\r\n"
      "--sep--\r\n";
  const qsizetype at = mail_.indexOf("--sep\r\nContent-Type: application/pdf");
  // A failed search gives -1, which would make the left() below meaningless.
  ASSERT_GT(at, 0);
  // The expected part already ends with the closing delimiter, so the rest of the mail is taken
  // from behind it: "--sep--" and CR LF are 9 bytes.
  EXPECT_EQ(out, mail_.left(at) + part + mail_.mid(mail_.indexOf("--sep--\r\n") + 9));
  // The run must leave the settings file byte for byte as it was, the extra line included.
  EXPECT_EQ(scratch.Read("prog/Vantrel.ini"), folder + "\nPlaceholders=thunderbird\n");
}

// The line added with echo, as the README says, to the file the window wrote itself.
TEST_F(ThunderbirdPartsWindow, TheLineAddedWithEchoIsRead) {
  EXPECT_TRUE(DeleteTheAttachment().contains("Attachment \"plan.pdf\" was deleted"));
  ASSERT_TRUE(scratch.Exists("prog/Vantrel.ini"));
  const std::string append =
      "echo Placeholders=thunderbird >> '" + scratch.Path("prog/Vantrel.ini").toStdString() + "'";
  ASSERT_EQ(std::system(append.c_str()), 0);
  EXPECT_TRUE(DeleteTheAttachment().contains("x-moz-deleted"));
}

TEST_F(ThunderbirdPartsWindow, WithoutTheLineTheListingStays) {
  const QByteArray out = DeleteTheAttachment(QByteArray::fromStdString(scratch.Dir()));
  EXPECT_TRUE(out.contains("Attachment \"plan.pdf\" was deleted")) << out.toStdString();
  EXPECT_FALSE(out.contains("x-moz-deleted"));
}

}  // namespace
}  // namespace vantrel
