// The window's run over a Maildir, an MH folder and a folder of .eml files, on a recording window:
// the stops and their decisions, then every file of the new folder byte for byte, the given folder
// as it was, a Cancel and a window closed at a stop, and paths given on the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "recording_window.h"
#include "run_presenter.h"
#include "scratch_dir.h"
#include "store_fixture.h"
#include "walk_run.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RecordingWindow;
using testing::ScratchDir;
using testing::Tree;
using testing::WithFile;
using testing::WriteFile;

// A message with no attachment: the run passes it without a stop, and it belongs in the copy
// unchanged.
const std::string kPlain = "From: Bob <bob@example.org>\nSubject: Plain\n\nNo file here.\n";

// What the run leaves of `WithFile(subject, name)` once its file is taken out.
std::string WithoutFile(const std::string& subject, const std::string& name,
                        const std::string& what) {
  // The text is cut where the attachment's part begins, and the listing that takes its place is
  // put there with the closing delimiter after it. `what` goes on after the words "was", so it
  // starts with "deleted" or "saved in: ".
  const std::string with = WithFile(subject, name);
  return with.substr(0, with.find("--B\nContent-Type: text/plain; name=")) +
         testing::Listing("--B\n", {name + "\" was " + what}) + "--B--\n";
}

// A scratch folder with a window and a presenter over it. The presenter is declared last so that
// it is destroyed first, while the window and settings it was made with still exist. It is held by
// pointer so that a test can destroy it in the middle of a run, as closing the window does.
struct FolderFixture {
  ScratchDir dir;
  RecordingWindow window;
  NoSettings settings;
  std::unique_ptr<RunPresenter> presenter = std::make_unique<RunPresenter>(window, settings);

  void Write(const std::string& name, const std::string& bytes) const {
    // Parent folders are made as needed, so writing new/.keep is enough to give a Maildir its
    // otherwise empty new/.
    fs::create_directories(fs::path(dir.Path(name)).parent_path());
    WriteFile(dir.Path(name), bytes);
  }
  // Opens `name` through the open dialog.
  void Choose(const std::string& name) {
    // The answer has to be queued before StartRun, which asks the dialog during the call.
    window.openAnswers.push_back(dir.Path(name));
    presenter->StartRun();
  }
  void Decide(DecisionChoice choice) {
    // A decision takes two clicks, the choice and then the button that carries it out. The second
    // returns when the run has reached its next stop or its end, so tests look at the state right
    // after it.
    presenter->ChoiceClicked(choice);
    presenter->DoItClicked();
  }
  bool Waiting() { return presenter->State().State == RunState::Waiting; }
  bool Linked(const std::string& a, const std::string& b) const {
    // Equal bytes in two trees do not tell a link from a copy; this does, since it asks whether
    // both names lead to the same file on disk.
    return fs::equivalent(dir.Path(a), dir.Path(b));
  }
};

const std::string kFirst = WithFile("First", "milk.txt");
// The S= field holds the true size of the message, so the copy's name has to change when the
// attachment is taken out and the message shrinks.
const std::string kFirstName = "1000.M1.host,S=" + std::to_string(kFirst.size()) + ":2,S";
const std::string kFourth = WithFile("Fourth", "keep.txt");

// cur/ and new/, a message flagged T, size fields and flags in the names, Dovecot's keyword
// names, a file in tmp/ that is no message yet, and a Maildir++ subfolder, which the window
// leaves out of the copy and says so.
void WriteMaildir(const FolderFixture& f) {
  f.Write("Mail/cur/" + kFirstName, kFirst);
  f.Write("Mail/cur/1001.M2.host:2,ST", WithFile("Trashed", "old.txt"));
  f.Write("Mail/new/1002.M3.host", kPlain);
  f.Write("Mail/cur/1003.M4.host:2,RS", kFourth);
  f.Write("Mail/tmp/1004.M5.host", WithFile("Being delivered", "x.txt"));
  f.Write("Mail/dovecot-keywords", "0 $Junk\n");
  f.Write("Mail/.Sent/cur/1005.M6.host:2,S", kPlain);
}

TEST(FolderRun, AMaildirGoesIntoItsCopyWithNamesAndFlagsAndTheFolderStaysAsItWas) {
  FolderFixture f;
  WriteMaildir(f);
  // Taken before the run, to compare the given folder with at the end.
  const auto before = Tree(f.dir.Path("Mail"));
  f.Choose("Mail");
  EXPECT_EQ(f.window.title, "Process mail attachments: Mail");
  EXPECT_EQ(f.window.arrangeCalls, 1);

  ASSERT_TRUE(f.Waiting());
  EXPECT_EQ(f.window.Text(Control::TextbFile), "milk.txt");
  EXPECT_EQ(f.window.Text(Control::TextbSubject), "First");
  EXPECT_EQ(f.window.Text(Control::textb_MailsProcessed), "1");
  f.Decide(DecisionChoice::Delete);

  ASSERT_TRUE(f.Waiting());
  EXPECT_EQ(f.window.Text(Control::TextbFile), "keep.txt");
  EXPECT_EQ(f.window.Text(Control::TextbSubject), "Fourth");
  // The order goes by name across cur/ and new/ together: 1000 is the first, 1002 in new/ the
  // second and 1003 the third. With cur/ walked to its end before new/, this stop would show 2.
  EXPECT_EQ(f.window.Text(Control::textb_MailsProcessed), "3")
      << "numbered through the folder, the trashed message not counted";
  f.Decide(DecisionChoice::Keep);

  EXPECT_FALSE(f.Waiting());
  ASSERT_EQ(f.window.Captions(), std::vector<std::string>{"End of process"});
  const std::string copy = f.dir.Path("Mail.new");
  // The 3 messages are those numbered by the run; the trashed one is told of apart. The text is
  // searched for and not compared whole, so what comes before it is left open.
  EXPECT_NE(
      f.window.messages[0].text.find(
          "3 messages, 1 attachment removed: 0 detached, 1 deleted.\n\nThe new folder\n" + copy +
          "\nholds every message of the folder itself, the changed ones written anew, "
          "but not its subfolders (.Sent), which the window does not process.\n\nTo use "
          "it, look at it with your mail program, move the subfolders into it, then put "
          "it in the place of the folder yourself.\n\n1 message flagged as trashed is in "
          "it as before.\n\n"
          "If you do not do anything the current mail folder remains active.\n\n"
          "Click OK to open the next mail file or folder."),
      std::string::npos)
      << f.window.messages[0].text;
  // What follows the end message is queued on the window, and the test has to run it before it can
  // look for the close request.
  f.window.RunLater();
  EXPECT_TRUE(f.window.closeRequested);

  // The size field is worked out again from the shortened message, while the rest of the name and
  // the flags after it stay.
  const std::string first = WithoutFile("First", "milk.txt", "deleted");
  // The message in tmp/ and the one in .Sent are absent here, so the comparison also shows that
  // neither was taken along.
  const std::map<std::string, std::string> expected{
      {"cur/1000.M1.host,S=" + std::to_string(first.size()) + ":2,S", first},
      {"cur/1001.M2.host:2,ST", WithFile("Trashed", "old.txt")},
      {"new/1002.M3.host", kPlain},
      {"cur/1003.M4.host:2,RS", kFourth},
      {"dovecot-keywords", "0 $Junk\n"}};
  EXPECT_EQ(Tree(copy), expected);
  // Tree lists files, so an empty tmp/ does not show in it and is looked for by itself. A Maildir
  // needs the folder even with nothing in it.
  EXPECT_TRUE(fs::is_directory(copy + "/tmp"));
  // Messages that did not change are linked and not written again. That holds for the trashed one,
  // for the one without an attachment and for the one whose file was kept at a stop.
  EXPECT_TRUE(f.Linked("Mail/cur/1001.M2.host:2,ST", "Mail.new/cur/1001.M2.host:2,ST"));
  EXPECT_TRUE(f.Linked("Mail/new/1002.M3.host", "Mail.new/new/1002.M3.host"));
  EXPECT_TRUE(f.Linked("Mail/cur/1003.M4.host:2,RS", "Mail.new/cur/1003.M4.host:2,RS"));
  // Links share their bytes with the given folder, so a write through one of them would show here.
  EXPECT_EQ(Tree(f.dir.Path("Mail")), before);
}

// A Maildir that mbsync keeps: the window says before the first stop what putting the copy
// in place makes the next sync do, and the copy holds the state files, the changed message
// under a new name without its UID and the unchanged one as it was.
TEST(FolderRun, AMaildirKeptByASyncToolIsToldOfAndItsCopyCanBePutInPlace) {
  FolderFixture f;
  f.Write("Mail/cur/1000.1_1.host,U=1:2,S", kFirst);
  f.Write("Mail/cur/1000.1_2.host,U=2:2,RS", kPlain);
  f.Write("Mail/.uidvalidity", "1700000000\n2\n");
  f.Write("Mail/.mbsyncstate", "FarUidValidity 5\n");
  // No message lies in new/ here, but without that folder Mail would not be taken as a Maildir.
  fs::create_directories(f.dir.Path("Mail/new"));
  f.Choose("Mail");
  ASSERT_EQ(f.window.messages.size(), 1u);
  EXPECT_EQ(f.window.messages[0].kind, MessageKind::SyncedFolder);
  EXPECT_EQ(f.window.messages[0].text,
            "The folder\n" + f.dir.Path("Mail") +
                "\nis kept in step with an IMAP server by mbsync (its ,U= names, .uidvalidity, "
                ".mbsyncstate).\n\nThe new folder\n" +
                f.dir.Path("Mail.new") +
                "\nwill hold its sync state, and the changed messages under new names. Once "
                "you put it in the place of the folder, its next sync uploads the changed "
                "messages, which replace the server's copies, and deletes the originals there: "
                "only the folder you put aside, outside the folders the tool syncs, then holds "
                "the originals.\n\nUntil then let "
                "no sync run: it may take the new folder for a folder of its own and upload "
                "all of it to the server.");
  // The notice needs no decision: the run has gone on to its first stop by the time StartRun
  // returns.
  ASSERT_TRUE(f.Waiting()) << "told before the run's first stop";
  f.Decide(DecisionChoice::Delete);
  EXPECT_FALSE(f.Waiting());

  // Not const, because operator[] is used below. A missing name would give an empty value there,
  // which fails the comparison.
  std::map<std::string, std::string> copy = Tree(f.dir.Path("Mail.new"));
  EXPECT_EQ(copy[".uidvalidity"], "1700000000\n2\n");
  EXPECT_EQ(copy[".mbsyncstate"], "FarUidValidity 5\n");
  EXPECT_EQ(copy["cur/1000.1_2.host,U=2:2,RS"], kPlain);
  // Asked with count, since operator[] would add the name and spoil the size checked next.
  EXPECT_EQ(copy.count("cur/1000.1_1.host,U=1:2,S"), 0u);
  ASSERT_EQ(copy.size(), 4u) << "the state files and two messages";
  // The changed message has a new name that the test cannot know beforehand, so it is found by
  // leaving out the state files and the message that still has its ,U= field.
  for (const auto& [name, bytes] : copy) {
    if (name.rfind("cur/", 0) != 0 || name.find(",U=") != std::string::npos) continue;
    // The flags have to outlast the renaming: the last four characters are still those of the old
    // name.
    EXPECT_EQ(name.substr(name.size() - 4), ":2,S") << name;
    EXPECT_EQ(bytes, WithoutFile("First", "milk.txt", "deleted"));
  }
}

// The rest in one click holds on through the folder's messages: chosen at the first stop,
// it deletes the file of every following message without a stop, up to the end of the run.
TEST(FolderRun, TheRestInOneClickGoesOnThroughTheFollowingMessages) {
  FolderFixture f;
  f.Write("Mail/cur/1.M1.host:2,S", WithFile("First", "a.txt"));
  f.Write("Mail/cur/2.M2.host:2,S", kPlain);
  f.Write("Mail/cur/3.M3.host:2,RS", WithFile("Third", "c.txt"));
  f.Write("Mail/new/4.M4.host", WithFile("Fourth", "d.txt"));
  f.Choose("Mail");
  ASSERT_TRUE(f.Waiting());
  // Queued before the click, as RestClicked asks for the choice for all the files that follow.
  f.window.restAnswers.push_back(RestFields{DecisionChoice::Delete, "", ""});
  f.presenter->RestClicked();
  // The rest of the run is queued work. After one step of it no preview may have been shown; the
  // call after that runs what is left.
  f.window.RunLater(1);
  EXPECT_TRUE(f.window.jpegPreviews.empty());
  f.window.RunLater();

  EXPECT_FALSE(f.Waiting());
  // The end message is the only one, so no stop or error came between the click and the end.
  EXPECT_EQ(f.window.Captions(), std::vector<std::string>{"End of process"});
  // Names without a size field keep their names.
  std::map<std::string, std::string> expected{
      {"cur/1.M1.host:2,S", WithoutFile("First", "a.txt", "deleted")},
      {"cur/3.M3.host:2,RS", WithoutFile("Third", "c.txt", "deleted")},
      {"new/4.M4.host", WithoutFile("Fourth", "d.txt", "deleted")}};
  expected["cur/2.M2.host:2,S"] = kPlain;
  EXPECT_EQ(Tree(f.dir.Path("Mail.new")), expected);
}

TEST(FolderRun, AnMhFolderDetachesIntoItsCopyAndAMessageThatCannotBeWalkedGoesInAsItWas) {
  FolderFixture f;
  f.Write("inbox/.mh_sequences", "unseen: 2\n");
  f.Write("inbox/1", kPlain);
  f.Write("inbox/2", WithFile("Second", "milk.txt"));
  // An empty file is what makes this message impossible to walk.
  f.Write("inbox/3", "");
  f.Write("inbox/10", kPlain);
  const auto before = Tree(f.dir.Path("inbox"));
  f.Choose("inbox");

  ASSERT_TRUE(f.Waiting());
  // MH messages go by number and not by spelling. Sorted as text, 10 would come before 2, and this
  // stop would show 3.
  EXPECT_EQ(f.window.Text(Control::textb_MailsProcessed), "2");
  const std::string saved = f.dir.Path("milk.txt");
  // Detach asks where to save while the decision is carried out, so the answer has to be there
  // first.
  f.window.saveAnswers.push_back(saved);
  f.Decide(DecisionChoice::Detach);

  // The error about message 3 comes before the end message, and nothing has to be decided between
  // them: a message that fails does not end the run.
  ASSERT_EQ(f.window.Captions(), (std::vector<std::string>{"File format error", "End of process"}));
  EXPECT_EQ(f.window.messages[0].icon, MessageIcon::Error);
  EXPECT_EQ(f.window.messages[0].text,
            "The message\n" + f.dir.Path("inbox/3") +
                "\ncould not be processed.\n\nIts file is empty.\n\nThe new folder holds it as "
                "it was, and the run goes on with the next message; its end tells how many could "
                "not be processed.");
  EXPECT_NE(f.window.messages[1].text.find("\n\n1 message could not be processed and is in it "
                                           "as before.\n\n"),
            std::string::npos)
      << f.window.messages[1].text;
  // The message that failed is counted too, so the last number is 4 for the messages 1, 2, 3 and
  // 10.
  EXPECT_EQ(f.window.Text(Control::textb_MailsProcessed), "4");
  EXPECT_EQ(ReadFile(saved), "remember the milk");

  // The note left in message 2 names the folder the file went to, with a slash at its end and
  // without the file's name. Message 3 is in the copy although it could not be processed, so no
  // message is lost.
  const std::map<std::string, std::string> expected{
      {".mh_sequences", "unseen: 2\n"},
      {"1", kPlain},
      {"2", WithoutFile("Second", "milk.txt",
                        "saved in: " + f.dir.Root().string() + "/ and removed from mail")},
      {"3", ""},
      {"10", kPlain}};
  EXPECT_EQ(Tree(f.dir.Path("inbox.new")), expected);
  // Message 10 comes after the failed one, so its link shows that the run went on as usual.
  EXPECT_TRUE(f.Linked("inbox/10", "inbox.new/10"));
  EXPECT_EQ(Tree(f.dir.Path("inbox")), before);
}

// A folder of exported .eml files (".EML" too) is a store: its messages go into the copy
// under their own names, and its other files are left out and told of at the end.
TEST(FolderRun, AFolderOfEmlFilesGoesIntoItsCopyUnderTheSameNames) {
  FolderFixture f;
  f.Write("Exported/a.eml", kPlain);
  f.Write("Exported/Second.EML", WithFile("Second", "milk.txt"));
  f.Write("Exported/notes.txt", "not mail\n");
  const auto before = Tree(f.dir.Path("Exported"));
  f.Choose("Exported");

  ASSERT_TRUE(f.Waiting());
  EXPECT_EQ(f.window.Text(Control::TextbSubject), "Second");
  // A capital S sorts before a small a in byte order, so Second.EML is the first message although
  // a.eml would lead in a dictionary.
  EXPECT_EQ(f.window.Text(Control::textb_MailsProcessed), "1") << "by name, byte for byte";
  f.Decide(DecisionChoice::Delete);

  ASSERT_EQ(f.window.Captions(), std::vector<std::string>{"End of process"});
  EXPECT_NE(f.window.messages[0].text.find(
                "\n\nThe folder is taken as a folder of .eml messages; its 1 other file is no "
                ".eml message and is left as it is.\n\n"),
            std::string::npos)
      << f.window.messages[0].text;
  // notes.txt is missing on purpose: unlike the state files of a Maildir or MH folder, files that
  // are no .eml messages are not carried over.
  const std::map<std::string, std::string> expected{
      {"Second.EML", WithoutFile("Second", "milk.txt", "deleted")}, {"a.eml", kPlain}};
  EXPECT_EQ(Tree(f.dir.Path("Exported.new")), expected);
  EXPECT_TRUE(f.Linked("Exported/a.eml", "Exported.new/a.eml"));
  EXPECT_EQ(Tree(f.dir.Path("Exported")), before);
}

// Stopped at the second of three messages, the first one's file deleted: the copy still holds
// every message, the one on display and the last as they are.
TEST(FolderRun, ACancelOrAClosedWindowLeavesTheRestInTheCopyAsItIs) {
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "window closed" : "Cancel, Yes");
    // Each way of stopping gets its own fixture, and with it a new scratch folder, so the second
    // turn does not meet the Mail.new of the first.
    auto f = std::make_unique<FolderFixture>();
    f->Write("Mail/cur/1:2,S", WithFile("One", "a.txt"));
    f->Write("Mail/cur/2:2,S", WithFile("Two", "b.txt"));
    f->Write("Mail/new/3", WithFile("Three", "c.txt"));
    f->Choose("Mail");
    f->Decide(DecisionChoice::Delete);
    // The first decision is carried out and the run now waits at message 2, which is where both
    // ways of stopping begin.
    ASSERT_EQ(f->window.Text(Control::TextbFile), "b.txt");
    const fs::path root = f->dir.Root();
    if (closed) {
      // Destroying the presenter at a stop stands for the closed window. No question is asked, and
      // the copy has to be complete once the destructor returns.
      f->presenter.reset();
    } else {
      // Cancel asks before it stops, and the answer must be queued before the click.
      f->window.messageAnswers.push_back(MessageAnswer::Yes);
      f->presenter->CancelClicked();
      ASSERT_EQ(f->window.Captions(),
                (std::vector<std::string>{"Cancel program", "End of process"}));
      EXPECT_EQ(f->window.messages[0].text,
                "What was done so far is kept, and the rest of this message and the messages "
                "not processed yet go into the new folder\n" +
                    f->dir.Path("Mail.new") +
                    "\nas they are, so that it holds every message.\n\nCancel anyway?");
      EXPECT_NE(f->window.messages[1].text.find("You stopped the run at message 2"),
                std::string::npos)
          << f->window.messages[1].text;
      EXPECT_EQ(f->presenter->State().Outcome, RunOutcome::Cancelled);
      f->window.RunLater();
      EXPECT_TRUE(f->window.closeRequested);
      // A click that comes after the end is turned down and changes nothing, as the tree compared
      // below shows.
      EXPECT_EQ(f->presenter->DoItClicked(), DecisionResult::NotWaiting);
    }
    const std::string one = WithoutFile("One", "a.txt", "deleted");
    const std::map<std::string, std::string> expected{{"cur/1:2,S", one},
                                                      {"cur/2:2,S", WithFile("Two", "b.txt")},
                                                      {"new/3", WithFile("Three", "c.txt")}};
    // Checked for both ways alike: the change already decided is kept, and messages 2 and 3 go in
    // with their attachments.
    EXPECT_EQ(Tree(root / "Mail.new"), expected);
  }
}

// While the window stops at the first message, a mail program flags it (renames it), reads
// the third (new/ to cur/) and expunges the second: none of them is a failure, each is left
// for the next run, and the end says so.
TEST(FolderRun, MessagesMovedOrDeletedDuringTheRunAreLeftForTheNextRun) {
  FolderFixture f;
  f.Write("Mail/cur/1:2,S", WithFile("One", "a.txt"));
  f.Write("Mail/cur/2:2,S", WithFile("Two", "b.txt"));
  f.Write("Mail/new/3", WithFile("Three", "c.txt"));
  f.Write("Mail/cur/4:2,S", kPlain);
  f.Choose("Mail");
  ASSERT_TRUE(f.Waiting());
  // Message 1 is on display while its name changes. Keeping it would normally link it into the
  // copy under the old name, which is no longer there.
  fs::rename(f.dir.Path("Mail/cur/1:2,S"), f.dir.Path("Mail/cur/1:2,RS"));
  fs::remove(f.dir.Path("Mail/cur/2:2,S"));
  fs::rename(f.dir.Path("Mail/new/3"), f.dir.Path("Mail/cur/3:2,S"));
  f.Decide(DecisionChoice::Keep);

  EXPECT_FALSE(f.Waiting());
  ASSERT_EQ(f.window.Captions(), std::vector<std::string>{"End of process"});
  // All three count as moved or deleted, the one just decided on included. The new names 1:2,RS
  // and 3:2,S are not picked up during this run.
  EXPECT_NE(f.window.messages[0].text.find(
                "\n\nThe new folder\n" + f.dir.Path("Mail.new") +
                "\nholds the messages of the folder, the changed ones written anew.\n\nTo use "
                "it, look at it with your mail program, then put it in the place of the folder "
                "yourself.\n\n3 messages were moved or deleted by a mail program during the run "
                "and are not in it; they are left for the next run.\n\n"
                "If you do not do anything the current mail folder remains active.\n\n"
                "Click OK to open the next mail file or folder."),
            std::string::npos)
      << f.window.messages[0].text;
  // Message 4 was left alone, so it alone reaches the copy.
  EXPECT_EQ(Tree(f.dir.Path("Mail.new")),
            (std::map<std::string, std::string>{{"cur/4:2,S", kPlain}}));
}

// A link and a FIFO where messages would be: never followed nor read, and named at the end.
TEST(FolderRun, ALinkOrAFifoInTheFolderIsPassedOverAndTold) {
  FolderFixture f;
  f.Write("Mail/cur/1:2,S", kPlain);
  f.Write("elsewhere", WithFile("Elsewhere", "e.txt"));
  // mkfifo does not make parent folders, so new/ has to exist first.
  fs::create_directories(f.dir.Path("Mail/new"));
  // The link leads to a message with an attachment. If it were followed, the run would stop there,
  // and the check that it is not waiting would fail.
  fs::create_symlink(f.dir.Path("elsewhere"), f.dir.Path("Mail/cur/2:2,S"));
  // Opening a FIFO to read normally blocks until something writes to it, so a run that tried would
  // hang here.
  ASSERT_EQ(mkfifo(f.dir.Path("Mail/new/3").c_str(), 0600), 0);
  f.Choose("Mail");

  EXPECT_FALSE(f.Waiting());
  ASSERT_EQ(f.window.Captions(), std::vector<std::string>{"End of process"});
  const std::string& text = f.window.messages[0].text;
  EXPECT_NE(text.find("Passed over, not in it:\n" + f.dir.Path("Mail") +
                      "/cur/2:2,S: a symbolic link, not a message file; skipped\n" +
                      f.dir.Path("Mail") + "/new/3: a FIFO, not a message file; skipped"),
            std::string::npos)
      << text;
  // Neither the link nor the FIFO has an entry in the copy, not even an empty one.
  EXPECT_EQ(Tree(f.dir.Path("Mail.new")),
            (std::map<std::string, std::string>{{"cur/1:2,S", kPlain}}));
}

TEST(FolderRun, ACopyThereAlreadyIsNeverWrittenInto) {
  FolderFixture f;
  f.Write("Mail/cur/1:2,S", WithFile("One", "a.txt"));
  f.Write("Mail/new/.keep", "");
  // The file stands for an earlier copy in which somebody has since put work of their own.
  f.Write("Mail.new/cur/mine", "the user's own");
  f.Choose("Mail");
  ASSERT_EQ(f.window.Captions(), std::vector<std::string>{"New file error"})
      << f.window.messages[0].text;
  EXPECT_EQ(f.window.messages[0].text,
            "The new folder\n" + f.dir.Path("Mail.new") +
                "\nis there already, from an earlier run.\n\nNothing was written. Remove or "
                "rename that folder first, then open the folder again.");
  f.window.RunLater();
  EXPECT_TRUE(f.window.closeRequested);
  // The run is refused before the window is arranged for it, so the user sees the message and no
  // stop.
  EXPECT_EQ(f.window.arrangeCalls, 0);
  // The folder holds just what it held before: nothing is added, replaced or cleared away.
  EXPECT_EQ(Tree(f.dir.Path("Mail.new")),
            (std::map<std::string, std::string>{{"cur/mine", "the user's own"}}));
}

// A path on the command line is opened without the dialog, whatever it is.
TEST(FolderRun, APathGivenIsOpenedWithoutTheDialog) {
  struct Case {
    const char* name;
    const char* given;
    std::vector<std::string> captions;
    const char* textHolds;
    const char* written;  // what the run writes beside the path ("" for nothing)
  };
  // Each row names one of the paths that every turn of the loop creates. "Mail/" ends in a slash,
  // and its copy still has to be Mail.new beside the folder and not something inside it. The
  // refused paths write nothing.
  const Case kCases[] = {
      {"mbox file", "Inbox", {"End of process"}, "The mail file\n", "Inbox.new"},
      {"Maildir", "Mail/", {"End of process"}, "has been processed", "Mail.new/cur/1:2,S"},
      {"MH folder", "inbox", {"End of process"}, "has been processed", "inbox.new/1"},
      {"missing", "nothing", {"Mail file error"}, "No such file or directory", ""},
      {"a folder of neither",
       "plain",
       {"Mail file error"},
       "It is no Maildir (a folder with cur and new in it) and no MH folder",
       ""},
      {"Maildir's cur", "Mail/cur", {"Mail file error"}, "It is part of the Maildir\n", ""},
      {"new/ alone, empty",
       "fresh",
       {"Mail file error"},
       "\n\nThe folder is not taken as a Maildir: it has new/ but neither cur/ nor tmp/ (a "
       "Maildir has all three: make cur/ and tmp/ in it to have it taken).",
       ""},
      {"MH messages beside a Maildir",
       "mixed",
       {"End of process"},
       "\n\nThe folder is taken as a Maildir; its 1 numbered file beside cur/ and new/ looks "
       "like an MH message and is not walked (a folder is one store: move it into an MH folder "
       "of its own).",
       "mixed.new/cur/1:2,S"},
      {"no mail file", "notes.txt", {"File format error"}, "is not in Mbox format", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each row, so that no copy made for one path lies in the way of the next.
    FolderFixture f;
    // The leading From line makes this an mbox file; notes.txt has none and is refused.
    f.Write("Inbox", "From - Mon Jan 12 10:00:00 2004\n" + kPlain);
    f.Write("Mail/cur/1:2,S", kPlain);
    f.Write("Mail/new/.keep", "");
    f.Write("inbox/1", kPlain);
    f.Write("plain/notes", kPlain);
    fs::create_directories(f.dir.Path("fresh/new"));
    f.Write("mixed/cur/1:2,S", kPlain);
    f.Write("mixed/new/.keep", "");
    f.Write("mixed/7", kPlain);
    f.Write("notes.txt", "Dear diary,\n");
    // Taken over the whole scratch folder and not just the given path, so that a file written
    // anywhere beside it shows up.
    const auto before = Tree(f.dir.Root());
    f.presenter->StartRun(f.dir.Path(c.given));
    // No request was recorded, so the dialog was passed by and not merely answered.
    EXPECT_TRUE(f.window.openRequests.empty());
    EXPECT_EQ(f.window.Captions(), c.captions);
    ASSERT_FALSE(f.window.messages.empty());
    EXPECT_NE(f.window.messages[0].text.find(c.textHolds), std::string::npos)
        << f.window.messages[0].text;
    f.window.RunLater();
    EXPECT_TRUE(f.window.closeRequested);
    auto after = Tree(f.dir.Root());
    // Looks at the first character, which is the terminating zero when the row expects nothing to
    // be written.
    if (*c.written != 0) {
      EXPECT_EQ(after.count(c.written), 1u);
    } else {
      EXPECT_EQ(after, before) << "nothing is left beside what was given";
    }
    // Names that the run added are dropped, and what is left must equal the earlier state. A given
    // file that was changed, renamed or removed would make the two differ.
    std::erase_if(after, [&](const auto& file) { return before.count(file.first) == 0; });
    EXPECT_EQ(after, before) << "nothing given is changed";
  }
}

}  // namespace
}  // namespace vantrel
