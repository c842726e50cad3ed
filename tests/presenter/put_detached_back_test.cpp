// The menu's Put Detached Files Back: the files vantrel-batch --detach saved go back into
// their messages through vantrel-batch --restore, into NAME.new beside the mail file; a
// changed file is refused and told, and a mail file whose run is on display is left alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "recording_window.h"
#include "run_presenter.h"
#include "scratch_dir.h"

namespace vantrel {
namespace {

using testing::ReadFile;
using testing::RecordingWindow;
using testing::ScratchDir;
using testing::WriteFile;

// Two messages, a base64 part each in the regular layout, which comes back byte for byte.
const std::string kMail =
    "From a@example.org Mon Jan 12 10:00:00 2004\n"
    "Subject: Report\nMessage-ID: <1@example.org>\n"
    "Content-Type: multipart/mixed; boundary=\"B\"\n\n"
    "--B\nContent-Type: text/plain\n\nSee the file.\n"
    "--B\nContent-Type: application/octet-stream; name=\"report.bin\"\n"
    "Content-Disposition: attachment; filename=\"report.bin\"\n"
    "Content-Transfer-Encoding: base64\n\n"
    "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4\n"
    "OTo7PD0+P0BBQkNERUZH\n"
    "--B--\n"
    "\n"
    "From b@example.org Tue Jan 13 10:00:00 2004\n"
    "Subject: Report\nMessage-ID: <2@example.org>\n"
    "Content-Type: multipart/mixed; boundary=\"C\"\n\n"
    "--C\nContent-Type: text/plain\n\nThe same name again.\n"
    "--C\nContent-Type: application/pdf; name=\"report.bin\"\n"
    "Content-Transfer-Encoding: base64\n\n"
    "JVBERi0xLjQKJcfsj6IK\n"
    "--C--\n";

// Each test builds its own fixture, so nothing carries over between scratch folders. The presenter
// is declared last because its initializer uses window and settings: members are built in the
// order of declaration, and they outlive the presenter at the end.
struct DetachedMail {
  ScratchDir dir;
  RecordingWindow window;
  NoSettings settings;
  RunPresenter presenter{window, settings};

  std::string MailPath() const { return dir.Path("Inbox.mbox"); }
  std::string NewPath() const { return dir.Path("Inbox.new"); }
  std::string OutPath() const { return dir.Path("out"); }
  // Both attachments detached into out/, the mail file cleaned in place.
  void Detach() {
    WriteFile(MailPath(), kMail);
    // std::system hands the line to a shell; the single quotes keep a path with blanks in it one
    // argument.
    const std::string command = std::string("'") + VANTREL_BATCH_EXE +
                                "' --quiet --replace --detach '" + OutPath() + "' '" + MailPath() +
                                "'";
    // A fatal assertion in a helper ends the helper only, so after a failed detach the calling
    // test still runs on.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // Were the mail still whole here, a plain copy of it would pass the byte comparison of the new
    // file later.
    ASSERT_NE(ReadFile(MailPath()), kMail);
  }
  // Needs at least one message, since back() on an empty vector is undefined. The reference holds
  // only until the window records another message.
  const MessageRequest& Last() const { return window.messages.back(); }
};

// The same put-back is done twice on one detached mail, which works because neither round changes
// the mail file.
TEST(PutDetachedBack, TheMenuPutsTheFilesBackIntoTheNewFileByteForByte) {
  DetachedMail mail;
  mail.Detach();
  const std::string cleaned = ReadFile(mail.MailPath());
  // The manifest chosen stands for its folder.
  for (const std::string& folder :
       std::vector<std::string>{mail.OutPath(), mail.OutPath() + "/vantrel-manifest.jsonl"}) {
    SCOPED_TRACE(folder);
    // Takes away the first round's result, so the second cannot pass on a leftover. In the first
    // round there is nothing to remove, which is no error.
    std::filesystem::remove(mail.NewPath());
    // One answer per open dialog, in the order asked: first the folder or manifest, then the mail
    // file.
    mail.window.openAnswers = {folder, mail.MailPath()};
    mail.presenter.PutDetachedBackClicked();
    ASSERT_FALSE(mail.window.messages.empty());
    EXPECT_EQ(mail.Last().kind, MessageKind::DetachedPutBack);
    EXPECT_EQ(mail.Last().icon, MessageIcon::Information) << mail.Last().text;
    // rfind with position 0 tests for a prefix. The text names the folder in both rounds, also
    // when the manifest inside it was chosen.
    EXPECT_EQ(mail.Last().text.rfind("The files detached into\n" + mail.OutPath() +
                                         "\nare back in the messages of\n" + mail.MailPath(),
                                     0),
              0u)
        << mail.Last().text;
    // Part 1.2 is the second part inside the multipart body, after the text.
    EXPECT_NE(mail.Last().text.find("\nmessage 1: " + mail.OutPath() +
                                    "/report.bin: put back byte for byte as part 1.2\n"),
              std::string::npos)
        << mail.Last().text;
    EXPECT_NE(mail.Last().text.find("2 files put back into 2 messages"), std::string::npos);
    EXPECT_EQ(ReadFile(mail.NewPath()), kMail);
    EXPECT_EQ(ReadFile(mail.MailPath()), cleaned) << "never in place from the window";
  }
}

// Two refusals at different depths: the first comes after both dialogs, the second right after the
// folder dialog.
TEST(PutDetachedBack, AChangedFileIsRefusedAndToldAndAFolderWithoutManifestAskedNoFurther) {
  DetachedMail mail;
  mail.Detach();
  // The manifest is spared, so it still describes the files as they were detached and each one now
  // disagrees with it.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(mail.OutPath()))
    if (entry.is_regular_file() && entry.path().filename() != "vantrel-manifest.jsonl")
      WriteFile(entry.path().string(), "changed\n");
  mail.window.openAnswers = {mail.OutPath(), mail.MailPath()};
  mail.presenter.PutDetachedBackClicked();
  EXPECT_EQ(mail.Last().icon, MessageIcon::Warning);
  EXPECT_EQ(mail.Last().text.rfind("Not every file detached into\n" + mail.OutPath(), 0), 0u)
      << mail.Last().text;
  EXPECT_NE(mail.Last().text.find("changed"), std::string::npos) << mail.Last().text;
  EXPECT_NE(ReadFile(mail.NewPath()), kMail);

  // Counted beforehand, so that the check below proves exactly one new message and not an older
  // one read again.
  const std::size_t told = mail.window.messages.size();
  mail.window.openAnswers = {mail.dir.Path(""), mail.MailPath()};
  mail.presenter.PutDetachedBackClicked();
  ASSERT_EQ(mail.window.messages.size(), told + 1);
  EXPECT_NE(mail.Last().text.find("holds no vantrel-manifest.jsonl"), std::string::npos);
  // Two answers were queued and one is left, so only the folder dialog was opened.
  EXPECT_EQ(mail.window.openAnswers.size(), 1u) << "the mail file was not asked for";
}

TEST(PutDetachedBack, AMailFileWhoseRunIsOnDisplayIsLeftAlone) {
  // The files of a copy detached; the mail file itself, attachments and all, on display.
  DetachedMail mail;
  // Detaching first gives a real manifest and folder. The whole mail is then written back, so that
  // the run has an attachment to stop at.
  mail.Detach();
  WriteFile(mail.MailPath(), kMail);
  mail.window.openAnswers = {mail.MailPath()};
  mail.presenter.StartRun();
  // Without a run waiting at a stop, the refusal below would not be what is tested.
  ASSERT_EQ(mail.presenter.State().State, RunState::Waiting);
  mail.window.openAnswers = {mail.OutPath(), mail.MailPath()};
  mail.presenter.PutDetachedBackClicked();
  EXPECT_EQ(mail.Last().caption, "Put Detached Files Back");
  EXPECT_NE(mail.Last().text.find("is being processed. Finish or cancel its run first."),
            std::string::npos);
}

}  // namespace
}  // namespace vantrel
