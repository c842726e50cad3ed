// The window offers a winmail.dat's files one by one and leaves its text in the mail.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>

#include "program_fixture.h"
#include "tnef_mail.h"

namespace vantrel {
namespace {

using testing::Find;

class WinmailDatWindow : public testing::ProgramFixture {
 protected:
  // Taking QAbstractButton lets one helper press the optb_ choices as well as cb_DoIt.
  static void Click(QWidget* window, const char* name) {
    Find<QAbstractButton>(window, name)->click();
  }
  static std::string Field(QWidget* window, const char* name) {
    return Find<QLineEdit>(window, name)->text().toStdString();
  }
};

// Each handler answers one stop. Keeping winmail.dat at the first is what brings up the file
// inside it at the second, so the order of names in offered is part of the check.
TEST_F(WinmailDatWindow, KeptItOffersItsFilesAndADetachedOneIsTheFileInside) {
  const std::string mail = testing::MailWithWinmailDat(testing::Fixture("long-filename.tnef"));
  scratch.Write("Inbox", QByteArray::fromStdString(mail));
  dialogs.files.push_back(scratch.Path("Inbox"));
  std::vector<std::string> offered;
  const int status = RunProgram({
      [&](QWidget* w) {
        offered.push_back(Field(w, "TextbFile"));
        Click(w, "optb_Retain");
        Click(w, "cb_DoIt");
      },
      [&](QWidget* w) {
        offered.push_back(Field(w, "TextbFile"));
        Click(w, "optb_Detach");
        // The save path is queued before the click that carries out the detach, because that click
        // needs it.
        dialogs.files.push_back(scratch.Path("allproductsmar2000.dat"));
        Click(w, "cb_DoIt");
      },
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(offered, (std::vector<std::string>{"winmail.dat", "allproductsmar2000.dat"}));
  // Line ends are evened out on the saved side only, so they play no part in the comparison.
  EXPECT_EQ(testing::LfOnly(scratch.Read("allproductsmar2000.dat").toStdString()),
            testing::Fixture("long-filename/allproductsmar2000.dat"));
  const std::string out = scratch.Read("Inbox.new").toStdString();
  EXPECT_EQ(testing::DecodedPart(out, "Content-Type: text/rtf\n").substr(0, 6), "{\\rtf1");
  EXPECT_NE(out.find("Attachment \"allproductsmar2000.dat\" was saved in: "), std::string::npos)
      << out;
  // Although Retain was chosen for winmail.dat, the container itself is gone from the new mail;
  // its text lives on as the text/rtf part.
  EXPECT_EQ(out.find("application/ms-tnef"), std::string::npos);
}

}  // namespace
}  // namespace vantrel
