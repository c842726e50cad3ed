/*
 * Starts whole runs of the engine and checks what they leave behind: the outcome in the state, the
 * calls and notices the listener recorded, and the files on disk. A run that needs no decision is
 * over when StartProcessingRun returns; one that meets a file part stops in RunState::Waiting
 * until DetachTo or CarryOut moves it on. Tables of their own cover the new file's path and the
 * local UTC offset.
 */
#include "processing_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "decision.h"
#include "named_rows.h"
#include "recording_listener.h"
#include "scratch_dir.h"

namespace vantrel {
namespace {

using testing::ReadFile;
using testing::RecordingListener;
using testing::RowName;
using testing::ScratchDir;
using testing::WriteFile;

struct NewPathRow {
  const char* name;
  const char* mail;
  const char* expected;
};

// Only a dot in the last path component with something after it starts an extension: "my.mail.box"
// loses ".box", while "Inbox." keeps its dot and becomes "Inbox..new". "Inbox.new" maps to itself,
// which a later test uses to make both files coincide.
const NewPathRow kNewPathRows[] = {
    {"NoExtension", "/mail/Inbox", "/mail/Inbox.new"},
    {"AnExtension", "/mail/Inbox.mbx", "/mail/Inbox.new"},
    {"TheLastExtension", "/mail/my.mail.box", "/mail/my.mail.new"},
    {"ADotInTheFolder", "/mail.d/Inbox", "/mail.d/Inbox.new"},
    {"ADotAtTheEnd", "/mail/Inbox.", "/mail/Inbox..new"},
    {"AlreadyNew", "Inbox.new", "Inbox.new"},
};

class NewFilePath : public ::testing::TestWithParam<NewPathRow> {};

TEST_P(NewFilePath, ReplacesTheExtensionOfTheFileName) {
  EXPECT_EQ(NewFilePathFor(GetParam().mail), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(ProcessingRun, NewFilePath, ::testing::ValuesIn(kNewPathRows), RowName());

// FolderOf keeps the final slash, so folder and file name joined give the path again.
TEST(NewFilePath, FolderAndNameOfAPath) {
  EXPECT_EQ(FolderOf("/home/u/Mail/Inbox"), "/home/u/Mail/");
  EXPECT_EQ(FolderOf("Inbox"), "");
  EXPECT_EQ(FileNameOf("/home/u/Mail/Inbox.mbx"), "Inbox.mbx");
  EXPECT_EQ(FileNameOf("Inbox"), "Inbox");
}

// One run of the engine on a mail file.
struct EngineRun {
  // Must stay before state: members are constructed in declaration order, and state is initialised
  // with the listener.
  RecordingListener listener;
  ProcessingState state{listener};

  explicit EngineRun(const std::string& mailPath) { StartProcessingRun(state, mailPath); }
};

TEST(ProcessingRun, CopiesAMailFileAndReportsItsEnd) {
  ScratchDir dir;
  const std::string mail = "From - Mon Jan 12 10:00:00 2004\nSubject: hi\n\nbody\nlast line";
  WriteFile(dir.Path("Inbox.mbx"), mail);
  EngineRun run(dir.Path("Inbox.mbx"));

  EXPECT_EQ(run.state.Outcome, RunOutcome::Completed);
  EXPECT_EQ(run.listener.log, (std::vector<std::string>{"files opened", "message 1", "end"}));
  EXPECT_TRUE(run.listener.notices.empty());
  ASSERT_TRUE(run.listener.end.has_value());
  EXPECT_EQ(run.listener.end->outcome, RunOutcome::Completed);
  EXPECT_EQ(run.listener.end->messages, 1);
  EXPECT_EQ(run.listener.message.subject, "hi");
  // The new file keeps the mail file's own line ends, and its last line without one.
  EXPECT_EQ(ReadFile(dir.Path("Inbox.new")), mail);
  EXPECT_EQ(ReadFile(dir.Path("Inbox.mbx")), mail) << "the mail file is never written";
}

// Both values give the same log, a lone end: no files are opened, and the listener still hears
// that the run is over.
TEST(ProcessingRun, NoFileChosenEndsTheRunAtOnce) {
  for (const std::optional<std::string>& chosen :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    RecordingListener listener;
    ProcessingState state(listener);
    StartProcessingRun(state, chosen);
    EXPECT_EQ(state.Outcome, RunOutcome::NoFileChosen);
    EXPECT_EQ(listener.log, std::vector<std::string>{"end"});
  }
}

// A mail file must start with "From " in exactly this case, with something after it on the line. A
// From line further down, or one behind '>', does not count.
TEST(ProcessingRun, RefusesFilesThatAreNoMbox) {
  for (const std::string& content :
       {std::string(""), std::string("Hello\nFrom - Mon Jan 12 10:00:00 2004\n"),
        std::string("from - Mon Jan 12 10:00:00 2004\n"),
        std::string("FROM - Mon Jan 12 10:00:00 2004\n"), std::string("From \n"),
        std::string(">From someone\n")}) {
    ScratchDir dir;
    WriteFile(dir.Path("my.notes.txt"), content);
    EngineRun run(dir.Path("my.notes.txt"));
    EXPECT_EQ(run.state.Outcome, RunOutcome::FormatError);
    ASSERT_EQ(run.listener.Captions(), std::vector<std::string>{"File format error"})
        << "no End of process for a file that never started";
    // The whole path, every dot of it, and nothing left beside it.
    EXPECT_EQ(run.listener.notices[0].text,
              dir.Path("my.notes.txt") + "\n\n\ris not in Mbox format");
    EXPECT_EQ(run.listener.notices[0].kind, NoticeKind::FormatError);
    EXPECT_TRUE(run.listener.end.has_value());
    // A default-constructed directory_iterator is the end, so this counts entries: 1 means the
    // input alone, with no my.notes.new.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Root()), {}), 1);
    EXPECT_EQ(ReadFile(dir.Path("my.notes.txt")), content);
  }
}

TEST(ProcessingRun, RefusesANewFileThatWouldBeTheMailFile) {
  ScratchDir dir;
  const std::string mail = "From - Mon Jan 12 10:00:00 2004\nbody\n";
  WriteFile(dir.Path("Inbox.new"), mail);
  WriteFile(dir.Path("Box.mbx"), mail);
  // Box.mbx and Box.new are different names for one file, so comparing path strings would not find
  // it. Creating the new file could then empty the mail.
  std::filesystem::create_symlink(dir.Path("Box.mbx"), dir.Path("Box.new"));
  for (const char* name : {"Inbox.new", "Box.mbx"}) {
    EngineRun run(dir.Path(name));
    EXPECT_EQ(run.state.Outcome, RunOutcome::RefusedSameFile) << name;
    ASSERT_EQ(run.listener.Captions(), std::vector<std::string>{"New file error"});
    EXPECT_NE(run.listener.notices[0].text.find("would be the mail file itself"),
              std::string::npos);
  }
  EXPECT_EQ(ReadFile(dir.Path("Inbox.new")), mail);
  EXPECT_EQ(ReadFile(dir.Path("Box.mbx")), mail);
}

TEST(ProcessingRun, MailFilesThatCannotBeReadGetAClearMessage) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.Path("Folder"));
  // Opening a FIFO for reading normally blocks until a writer comes, so a plain open would hang
  // the test here.
  ASSERT_EQ(mkfifo(dir.Path("Pipe").c_str(), 0600), 0);
  WriteFile(dir.Path("Locked"), "From - Mon Jan 12 10:00:00 2004\n");
  chmod(dir.Path("Locked").c_str(), 0);
  const bool root = geteuid() == 0;  // root reads anything
  for (const std::string name : {"Folder", "Pipe", "Missing", "Locked"}) {
    if (name == std::string("Locked") && root) continue;
    EngineRun run(dir.Path(name));
    EXPECT_EQ(run.state.Outcome, RunOutcome::OpenFailed) << name;
    ASSERT_EQ(run.listener.Captions(), std::vector<std::string>{"Mail file error"}) << name;
    EXPECT_NE(run.listener.notices[0].text.find(dir.Path(name)), std::string::npos);
    // These names have no extension, so the new file's path is the name plus ".new".
    EXPECT_FALSE(std::filesystem::exists(dir.Path(name + ".new"))) << name;
  }
}

TEST(ProcessingRun, ANewFileThatCannotBeCreatedIsReported) {
  ScratchDir dir;
  WriteFile(dir.Path("Inbox"), "From - Mon Jan 12 10:00:00 2004\nbody\n");
  std::filesystem::create_directory(dir.Path("Inbox.new"));  // a folder in the way
  EngineRun run(dir.Path("Inbox"));
  // The same outcome as for an unreadable mail file; the caption tells which of the two failed.
  EXPECT_EQ(run.state.Outcome, RunOutcome::OpenFailed);
  ASSERT_EQ(run.listener.Captions(), std::vector<std::string>{"New file error"});
  EXPECT_NE(run.listener.notices[0].text.find("cannot be created"), std::string::npos);
}

TEST(ProcessingRun, AFullDiskStopsTheRunWithoutEndOfProcess) {
  ScratchDir dir;
  std::string mail = "From - Mon Jan 12 10:00:00 2004\n";
  for (int i = 0; i < 20000; ++i) mail += "a line of the body that fills the disk\n";
  WriteFile(dir.Path("Inbox"), mail);
  // The new file's name leads to /dev/full, so opening it works and only writing fails. The single
  // notice must then name the incomplete file.
  std::filesystem::create_symlink("/dev/full", dir.Path("Inbox.new"));
  EngineRun run(dir.Path("Inbox"));
  EXPECT_EQ(run.state.Outcome, RunOutcome::StreamFailed);
  ASSERT_EQ(run.listener.Captions(), std::vector<std::string>{"Processing stopped"});
  const std::string& text = run.listener.notices[0].text;
  EXPECT_NE(text.find(dir.Path("Inbox.new")), std::string::npos) << text;
  EXPECT_NE(text.find("do not replace it"), std::string::npos) << text;
  EXPECT_EQ(ReadFile(dir.Path("Inbox")), mail);
}

struct OffsetRow {
  const char* name;
  const char* tz;
  int hours, minutes;
};

// POSIX TZ strings count hours west of UTC as positive, so "IST-5:30" lies east. "NST3:30" is -210
// minutes, which division toward zero splits into -3 and -30, not -4 and 30. The summer zone
// expects 1 hour in any season.
const OffsetRow kOffsetRows[] = {{"Utc", "UTC0", 0, 0},
                                 {"HalfHourEast", "IST-5:30", 5, 30},
                                 {"HalfHourWest", "NST3:30", -3, -30},
                                 {"StandardTimeOfASummerZone", "CET-1CEST", 1, 0}};

class LocalOffset : public ::testing::TestWithParam<OffsetRow> {};

TEST_P(LocalOffset, IsStandardTimeSplitTowardZero) {
  ScratchDir dir;
  WriteFile(dir.Path("Inbox"), "From - Mon Jan 12 10:00:00 2004\n");
  const char* old = getenv("TZ");
  // Copied before setenv, which may change the memory getenv pointed to. Afterwards old only tells
  // whether TZ was set.
  const std::string saved = old ? old : "";
  setenv("TZ", GetParam().tz, 1);
  EngineRun run(dir.Path("Inbox"));
  // EXPECT lets a failing test go on to restore TZ, which the whole process shares.
  EXPECT_EQ(run.state.UtcOffsetHours, GetParam().hours);
  EXPECT_EQ(run.state.UtcOffsetMinutes, GetParam().minutes);
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
}

INSTANTIATE_TEST_SUITE_P(ProcessingRun, LocalOffset, ::testing::ValuesIn(kOffsetRows), RowName());

// A message downloaded from a server, walked where it lies in memory with its new bytes
// kept in memory: the same new message and detached file as through files, nothing written
// beside it, and the detached file open to its owner alone.
TEST(ProcessingRun, AMessageInMemoryIsWalkedAsItsFileWouldBe) {
  // The text part has no name and needs no decision, so the run waits twice: at a.pdf, whose
  // base64 decodes to "%PDF-1.4\n", then at b.zip.
  const std::string message =
      "Subject: two parts\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\n"
      "Content-Type: text/plain\r\n\r\nhello\r\n--B\r\n"
      "Content-Type: application/pdf; name=\"a.pdf\"\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n--B\r\n"
      "Content-Type: application/zip; name=\"b.zip\"\r\n\r\nPK\r\n--B--\r\n";
  // Both detach into one folder, as the listing names it.
  ScratchDir detached;
  // An ASSERT in here leaves only the lambda, so the checks after walk still run.
  auto walk = [&](ProcessingState& state, const ScratchDir& dir) {
    StartProcessingRun(state, dir.Path("message"));
    ASSERT_EQ(state.State, RunState::Waiting);
    EXPECT_EQ(DetachTo(state, detached.Path("a.pdf"), Overwrite::No).result,
              DecisionResult::CarriedOut);
    ASSERT_EQ(state.State, RunState::Waiting);
    EXPECT_EQ(CarryOut(state, DecisionChoice::Delete), DecisionResult::CarriedOut);
    EXPECT_EQ(state.Outcome, RunOutcome::Completed);
  };
  ScratchDir files;
  WriteFile(files.Path("message"), message);
  chmod(files.Path("message").c_str(), 0600);
  RecordingListener fileListener;
  ProcessingState fromFile(fileListener);
  // The message begins with "Subject:" and has no From line, which a run without this option
  // refuses as no mbox.
  fromFile.Options.OneMessageFile = true;
  walk(fromFile, files);
  const std::string savedFromFile = ReadFile(detached.Path("a.pdf"));
  // The second run saves to the same path with Overwrite::No, so the first file must be gone. The
  // later checks then surely read what the memory run saved.
  std::filesystem::remove(detached.Path("a.pdf"));

  ScratchDir memory;
  RecordingListener memoryListener;
  ProcessingState inMemory(memoryListener);
  std::string newBytes;
  inMemory.Options.OneMessageFile = true;
  inMemory.Options.MailBytes = message;
  inMemory.Options.NewBytes = &newBytes;
  walk(inMemory, memory);

  EXPECT_EQ(newBytes, ReadFile(files.Path("message.new")));
  EXPECT_EQ(inMemory.Stream.NewFileBytes(), static_cast<std::int64_t>(newBytes.size()));
  EXPECT_EQ(inMemory.MailFileSize, static_cast<std::int64_t>(message.size()));
  EXPECT_EQ(ReadFile(detached.Path("a.pdf")), "%PDF-1.4\n");
  EXPECT_EQ(ReadFile(detached.Path("a.pdf")), savedFromFile);
  struct stat saved {};
  ASSERT_EQ(stat(detached.Path("a.pdf").c_str(), &saved), 0);
  EXPECT_EQ(saved.st_mode & 0777, 0600u);
  EXPECT_EQ(memoryListener.log, fileListener.log);
  // The path given to the memory run lies in this folder, so an empty folder shows that neither a
  // mail nor a new file was created there.
  EXPECT_TRUE(std::filesystem::is_empty(memory.Root())) << "nothing written beside it";
}

}  // namespace
}  // namespace vantrel
