#include "processing_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "recording_window.h"
#include "scratch_dir.h"

namespace vantrel {
namespace {

using testing::ReadFile;
using testing::RecordingWindow;
using testing::ScratchDir;
using testing::WriteFile;

TEST(NewFilePath, ReplacesTheExtensionOfTheFileName) {
  const struct {
    const char* mail;
    const char* expected;
  } cases[] = {
      {"/mail/Inbox", "/mail/Inbox.new"},         {"/mail/Inbox.mbx", "/mail/Inbox.new"},
      {"/mail/my.mail.box", "/mail/my.mail.new"}, {"/mail.d/Inbox", "/mail.d/Inbox.new"},
      {"/mail/Inbox.", "/mail/Inbox..new"},       {"Inbox.new", "Inbox.new"},
  };
  for (const auto& c : cases) EXPECT_EQ(NewFilePathFor(c.mail), c.expected) << c.mail;
  EXPECT_EQ(FolderOf("/home/u/Mail/Inbox"), "/home/u/Mail/");
  EXPECT_EQ(FolderOf("Inbox"), "");
}

// One run of the program's engine on a mail file with a scripted open dialog.
struct EngineRun {
  RecordingWindow window;
  NoSettings settings;
  ProcessingState state{window, settings};

  explicit EngineRun(const std::string& mailPath) {
    window.openAnswers.push_back(mailPath);
    StartProcessingRun(state);
  }
};

TEST(ProcessingRun, CopiesAMailFileAndEndsWithEndOfProcess) {
  ScratchDir dir;
  const std::string mail = "From - Mon Jan 12 10:00:00 2004\nSubject: hi\n\nbody\nlast line";
  WriteFile(dir.Path("Inbox.mbx"), mail);
  EngineRun run(dir.Path("Inbox.mbx"));

  EXPECT_EQ(run.window.title, "Process mail attachments: Inbox.mbx");
  EXPECT_EQ(run.window.arrangeCalls, 1);
  EXPECT_EQ(run.state.Outcome, RunOutcome::Completed);
  ASSERT_EQ(run.window.Captions(), std::vector<std::string>{"End of process"});
  EXPECT_EQ(run.window.messages[0].text,
            "Processing of mail file terminated.\n\nTo use the new file, delete the original "
            "mail file and\nrename the new file by removing the \".new\" suffix.\n\nIf you do "
            "not do anything the current mail file remains active.\n\nClick OK to exit program");
  EXPECT_TRUE(run.window.closeRequested);
  // The new file keeps the mail file's own line ends, and its last line without one.
  EXPECT_EQ(ReadFile(dir.Path("Inbox.new")), mail);
  EXPECT_EQ(ReadFile(dir.Path("Inbox.mbx")), mail) << "the mail file is never written";
}

TEST(ProcessingRun, RefusesFilesThatAreNoMbox) {
  for (const std::string& content :
       {std::string(""), std::string("Hello\nFrom - Mon Jan 12 10:00:00 2004\n"),
        std::string("from - Mon Jan 12 10:00:00 2004\n"),
        std::string("FROM - Mon Jan 12 10:00:00 2004\n"), std::string("From \n"),
        std::string(">From someone\n")}) {
    ScratchDir dir;
    WriteFile(dir.Path("notes.txt"), content);
    EngineRun run(dir.Path("notes.txt"));
    EXPECT_EQ(run.state.Outcome, RunOutcome::FormatError);
    ASSERT_EQ(run.window.Captions(), std::vector<std::string>{"File format error"})
        << "no End of process for a file that never started";
    EXPECT_EQ(run.window.messages[0].text, dir.Path("notes") + "\n\n\ris not in Mbox format");
    EXPECT_EQ(run.window.messages[0].icon, MessageIcon::Error);
    EXPECT_TRUE(run.window.closeRequested);
    EXPECT_EQ(ReadFile(dir.Path("notes.new")), "");
    EXPECT_EQ(ReadFile(dir.Path("notes.txt")), content);
  }
}

TEST(ProcessingRun, NoFileChosenCreatesNothing) {
  ScratchDir dir;
  RecordingWindow window;
  NoSettings settings;
  ProcessingState state(window, settings);
  StartProcessingRun(state);  // the open dialog is cancelled
  EXPECT_EQ(state.Outcome, RunOutcome::NoFileChosen);
  EXPECT_TRUE(window.closeRequested);
  EXPECT_TRUE(window.messages.empty());
  ASSERT_EQ(window.openRequests.size(), 1u);
  EXPECT_EQ(window.openRequests[0].title, "Open Mail File");
}

TEST(ProcessingRun, RefusesANewFileThatWouldBeTheMailFile) {
  ScratchDir dir;
  const std::string mail = "From - Mon Jan 12 10:00:00 2004\nbody\n";
  WriteFile(dir.Path("Inbox.new"), mail);
  WriteFile(dir.Path("Box.mbx"), mail);
  std::filesystem::create_symlink(dir.Path("Box.mbx"), dir.Path("Box.new"));
  for (const char* name : {"Inbox.new", "Box.mbx"}) {
    EngineRun run(dir.Path(name));
    EXPECT_EQ(run.state.Outcome, RunOutcome::RefusedSameFile) << name;
    ASSERT_EQ(run.window.Captions(), std::vector<std::string>{"New file error"});
    EXPECT_NE(run.window.messages[0].text.find("would be the mail file itself"), std::string::npos);
  }
  EXPECT_EQ(ReadFile(dir.Path("Inbox.new")), mail);
  EXPECT_EQ(ReadFile(dir.Path("Box.mbx")), mail);
}

TEST(ProcessingRun, MailFilesThatCannotBeReadGetAClearMessage) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.Path("Folder"));
  ASSERT_EQ(mkfifo(dir.Path("Pipe").c_str(), 0600), 0);
  WriteFile(dir.Path("Locked"), "From - Mon Jan 12 10:00:00 2004\n");
  chmod(dir.Path("Locked").c_str(), 0);
  const bool root = geteuid() == 0;  // root reads anything
  for (const std::string name : {"Folder", "Pipe", "Missing", "Locked"}) {
    if (name == std::string("Locked") && root) continue;
    EngineRun run(dir.Path(name));
    EXPECT_EQ(run.state.Outcome, RunOutcome::OpenFailed) << name;
    ASSERT_EQ(run.window.Captions(), std::vector<std::string>{"Mail file error"}) << name;
    EXPECT_NE(run.window.messages[0].text.find(dir.Path(name)), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.Path(name + ".new"))) << name;
  }
}

TEST(ProcessingRun, ANewFileThatCannotBeCreatedIsReported) {
  ScratchDir dir;
  WriteFile(dir.Path("Inbox"), "From - Mon Jan 12 10:00:00 2004\nbody\n");
  std::filesystem::create_directory(dir.Path("Inbox.new"));  // a folder in the way
  EngineRun run(dir.Path("Inbox"));
  EXPECT_EQ(run.state.Outcome, RunOutcome::OpenFailed);
  ASSERT_EQ(run.window.Captions(), std::vector<std::string>{"New file error"});
  EXPECT_NE(run.window.messages[0].text.find("cannot be created"), std::string::npos);
}

TEST(ProcessingRun, AFullDiskStopsTheRunWithoutEndOfProcess) {
  ScratchDir dir;
  std::string mail = "From - Mon Jan 12 10:00:00 2004\n";
  for (int i = 0; i < 20000; ++i) mail += "a line of the body that fills the disk\n";
  WriteFile(dir.Path("Inbox"), mail);
  std::filesystem::create_symlink("/dev/full", dir.Path("Inbox.new"));
  EngineRun run(dir.Path("Inbox"));
  EXPECT_EQ(run.state.Outcome, RunOutcome::StreamFailed);
  ASSERT_EQ(run.window.Captions(), std::vector<std::string>{"Processing stopped"});
  const std::string& text = run.window.messages[0].text;
  EXPECT_NE(text.find(dir.Path("Inbox.new")), std::string::npos) << text;
  EXPECT_NE(text.find("do not replace it"), std::string::npos) << text;
  EXPECT_EQ(ReadFile(dir.Path("Inbox")), mail);
}

TEST(ProcessingRun, TheToolbarFollowsInfoTxtInTheWorkingDirectory) {
  ScratchDir dir;
  WriteFile(dir.Path("Inbox"), "From - Mon Jan 12 10:00:00 2004\n");
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.Root());
  {
    EngineRun run(dir.Path("Inbox"));
    EXPECT_FALSE(run.window.Visible(Control::toolb));
  }
  WriteFile(dir.Path("Info.txt"), "");
  {
    EngineRun run(dir.Path("Inbox"));
    EXPECT_TRUE(run.window.Visible(Control::toolb));
  }
  std::filesystem::current_path(old);
}

TEST(ProcessingRun, TheLocalOffsetIsStandardTimeSplitTowardZero) {
  const struct {
    const char* tz;
    int hours, minutes;
  } cases[] = {{"UTC0", 0, 0}, {"IST-5:30", 5, 30}, {"NST3:30", -3, -30}, {"CET-1CEST", 1, 0}};
  ScratchDir dir;
  WriteFile(dir.Path("Inbox"), "From - Mon Jan 12 10:00:00 2004\n");
  const char* old = getenv("TZ");
  const std::string saved = old ? old : "";
  for (const auto& c : cases) {
    setenv("TZ", c.tz, 1);
    EngineRun run(dir.Path("Inbox"));
    EXPECT_EQ(run.state.UtcOffsetHours, c.hours) << c.tz;
    EXPECT_EQ(run.state.UtcOffsetMinutes, c.minutes) << c.tz;
  }
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
}

}  // namespace
}  // namespace vantrel
