// The rest of a file in one click: the rule chosen at a stop carried out on the following
// attachments it takes, the others stopping as before; the dialog's fields read as the batch
// tool reads --larger-than and --ext.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "recording_window.h"
#include "rest_rule.h"
#include "run_presenter.h"
#include "settings_file.h"
#include "walk_run.h"

namespace vantrel {
namespace {

using testing::Base64;
using testing::Lines;
using testing::Listing;
using testing::PseudoRandomBytes;
using testing::ReadFile;
using testing::RecordingWindow;
using testing::ScratchDir;
using testing::WriteFile;

// The contents differ because two attachments share the name r.pdf: only their bytes show which of
// them ended up in which saved file.
const std::string kBigPdf = PseudoRandomBytes(3000, 1);
const std::string kOtherBigPdf = PseudoRandomBytes(2500, 2);
const std::string kBigBin = PseudoRandomBytes(2200, 3);

// The delimiter comes with its leading dashes, as in Part("--B", "n.txt", "note\n"). The type is
// application/octet-stream even for a pdf, so a filter on extensions has only the name to go by.
std::string Part(const std::string& delimiter, const std::string& name, const std::string& bytes) {
  return delimiter + "\nContent-Type: application/octet-stream; name=\"" + name +
         "\"\nContent-Transfer-Encoding: base64\n\n" + Lines(Base64(bytes), {76});
}

// Takes the boundary without dashes, unlike Part, and ends inside the text part. The caller adds
// the attachments and the closing delimiter, and the expected results are put together from the
// same pieces.
std::string Head(const std::string& subject, const std::string& boundary) {
  return "From - Mon Jan 12 10:00:00 2004\nSubject: " + subject +
         "\nContent-Type: multipart/mixed; boundary=\"" + boundary + "\"\n\n--" + boundary +
         "\nContent-Type: text/plain\n\nHello\n";
}

// Stops, in order: r.pdf (3 KB), n.txt (1 KB); r.pdf (2 KB), t.pdf (1 KB), big.bin (3 KB).
const std::string kFirst =
    Head("one", "B") + Part("--B", "r.pdf", kBigPdf) + Part("--B", "n.txt", "note\n");
// Repeats the name r.pdf with other bytes, which makes the second save look for a free name.
const std::string kSecond = Head("two", "C") + Part("--C", "r.pdf", kOtherBigPdf) +
                            Part("--C", "t.pdf", "tiny") + Part("--C", "big.bin", kBigBin);
// The closing delimiters are added only here, since in an expected result the listing of removed
// attachments stands before them.
const std::string kMail = kFirst + "--B--\n" + kSecond + "--C--\n";

// A run already waiting at its first stop, r.pdf of the first message, when the test body begins.
// The presenter comes after the window and settings it is built from.
struct RestRun {
  ScratchDir dir;
  RecordingWindow window;
  NoSettings settings;
  RunPresenter presenter{window, settings};

  // The mail file and the answer to the open dialog must both be there before StartRun, which asks
  // for the file and goes on to the first stop.
  RestRun() {
    WriteFile(dir.Path("Inbox.mbx"), kMail);
    window.openAnswers.push_back(dir.Path("Inbox.mbx"));
    presenter.StartRun();
  }
  // Ends in a slash, so that a file name can be appended directly and the text compares equal to
  // the folder named in the mail's listing.
  std::string Saved() const { return dir.Path("saved") + "/"; }
  std::string NewFile() const { return ReadFile(dir.Path("Inbox.new")); }
  std::string OnDisplay() const { return window.Text(Control::TextbFile); }
  // Reads the window's log instead of the label, since the label gives only its latest text while
  // the log keeps the earlier ones in order.
  std::vector<std::string> ProgressTexts() const {
    std::vector<std::string> out;
    const std::string prefix = "text label_RestProgress=";
    for (const std::string& entry : window.log)
      if (entry.starts_with(prefix)) out.push_back(entry.substr(prefix.size()));
    return out;
  }
  // A set, because a directory is walked in no fixed order. The folder has to exist, or the
  // iterator throws; subfolders are not entered.
  std::set<std::string> SavedNames() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Saved()))
      names.insert(entry.path().filename().string());
    return names;
  }
};

// Five attachments: r.pdf at the stop, then n.txt, r.pdf, t.pdf and big.bin by the rule, with no
// further click.
TEST(RestInOneClick, DeleteTakesEveryFollowingAttachmentAndShowsTheBatchProgressLine) {
  RestRun run;
  ASSERT_EQ(run.OnDisplay(), "r.pdf");
  // Chosen before the rest is asked for, so that the request recorded by the window can show the
  // dialog preset to Delete.
  run.presenter.ChoiceClicked(DecisionChoice::Delete);
  // Both filter fields are empty, which takes every attachment in this mail.
  run.window.restAnswers.push_back(RestFields{DecisionChoice::Delete, "", ""});
  EXPECT_EQ(run.presenter.RestClicked(), DecisionResult::CarriedOut);
  // RestClicked deals with the attachment on display; the four after it each need a step of their
  // own from RunLater, hence at least 4.
  EXPECT_GE(run.window.RunLater(), 4) << "a step per attachment, the event loop between them";

  ASSERT_EQ(run.window.restRequests.size(), 1u);
  EXPECT_EQ(run.window.restRequests[0].choice, DecisionChoice::Delete) << "preset to the choice";
  EXPECT_EQ(run.presenter.State().State, RunState::Ended);
  // One box in all: no question or error came up between the attachments.
  EXPECT_EQ(run.window.Captions(), std::vector<std::string>{"End of process"});
  EXPECT_TRUE(run.window.saveRequests.empty());
  // The text parts stay, and each message gets one listing in place of its removed parts, just
  // before its closing delimiter.
  EXPECT_EQ(run.NewFile(),
            Head("one", "B") + Listing("--B\n", {"r.pdf\" was deleted", "n.txt\" was deleted"}) +
                "--B--\n" + Head("two", "C") +
                Listing("--C\n",
                        {"r.pdf\" was deleted", "t.pdf\" was deleted", "big.bin\" was deleted"}) +
                "--C--\n");

  const std::vector<std::string> progress = run.ProgressTexts();
  ASSERT_FALSE(progress.empty());
  // The position may be in bytes or KiB, while the total must be in KiB with one decimal. Group 3
  // is the number deleted so far; one digit is enough for five attachments.
  const std::regex line(
      R"(Message [12] of 2    \d+(\.\d)? (bytes|KiB) of \d+\.\d KiB  +\d+%  \S+ \S+/s  (\d) deleted)");
  // Starts at 1 because r.pdf is already deleted when the first line with a count appears. Equal
  // counts may follow each other, a smaller one may not.
  int count = 1;
  for (const std::string& text : progress) {
    if (text.find("deleted") == std::string::npos) continue;  // "Message N of M" at a stop
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, line)) << text;
    EXPECT_GE(std::stoi(match[3]), count) << "the count goes up: " << text;
    count = std::stoi(match[3]);
  }
  EXPECT_GE(count, 1) << progress.back();
  // The end's figures: every attachment deleted, the first at the stop, the others by the rule.
  EXPECT_NE(run.window.messages[0].text.find("2 messages, 5 attachments removed: 0 detached, 5 "
                                             "deleted."),
            std::string::npos)
      << run.window.messages[0].text;
  EXPECT_TRUE(run.window.jpegPreviews.empty());
}

// The filter needs both conditions met. r.pdf passes twice; n.txt fails on both, t.pdf on its size
// and big.bin on its extension, so these three stop and are decided by hand.
TEST(RestInOneClick, DetachWithAFilterSavesUnderFreeNamesAndStopsAtWhatItDoesNotTake) {
  RestRun run;
  std::filesystem::create_directory(run.Saved());
  // Occupies the first free name the second r.pdf would get, so that one has to become "r (3).pdf"
  // and this file must keep its bytes.
  WriteFile(run.Saved() + "r (2).pdf", "older file");
  // The only save answer: it gives the first file its path and the following ones their folder.
  run.window.saveAnswers.push_back(run.Saved() + "r.pdf");
  // The blanks, the capitals and the dot are there on purpose: the fields have to read as 1 and as
  // pdf, doc.
  run.window.restAnswers.push_back(RestFields{DecisionChoice::Detach, " 1 ", "PDF, .doc"});
  EXPECT_EQ(run.presenter.RestClicked(), DecisionResult::CarriedOut);
  run.window.RunLater();

  // n.txt: neither larger than 1 KB nor a pdf. The stop is as every stop is.
  ASSERT_EQ(run.OnDisplay(), "n.txt");
  // The stop is back at Keep although the rule says Detach; the rule's choice does not become the
  // preset of a stop.
  EXPECT_TRUE(run.window.Checked(Control::optb_Retain));
  EXPECT_EQ(run.window.Text(Control::label_RestProgress), "Message 1 of 2");
  for (Control c : {Control::optb_Detach, Control::cb_DoIt, Control::cb_Rest})
    EXPECT_TRUE(run.window.Visible(c) && run.window.Enabled(c)) << ControlName(c);
  run.presenter.DoItClicked();  // Keep; the rule holds on: r.pdf goes without a stop
  run.window.RunLater();
  ASSERT_EQ(run.OnDisplay(), "t.pdf") << "a pdf of 1 KB is not larger than 1 KB";
  // Keeps t.pdf, the choice being Retain again. The rule stays in force after it, but big.bin is
  // no pdf and stops too.
  run.presenter.DoItClicked();
  run.window.RunLater();
  ASSERT_EQ(run.OnDisplay(), "big.bin");
  // A choice made at a stop holds for that attachment alone, so big.bin is deleted under a rule
  // that detaches.
  run.presenter.ChoiceClicked(DecisionChoice::Delete);
  run.presenter.DoItClicked();
  run.window.RunLater();
  EXPECT_EQ(run.presenter.State().State, RunState::Ended);

  EXPECT_EQ(run.window.saveRequests.size(), 1u) << "the save dialog once, for the first";
  // The manifest is written beside files saved from the window too, so it belongs to the expected
  // names.
  EXPECT_EQ(run.SavedNames(),
            (std::set<std::string>{"r.pdf", "r (2).pdf", "r (3).pdf", "vantrel-manifest.jsonl"}));
  EXPECT_EQ(ReadFile(run.Saved() + "r.pdf"), kBigPdf);
  EXPECT_EQ(ReadFile(run.Saved() + "r (2).pdf"), "older file");
  // The bytes prove that the numbered file is the second message's attachment and not another copy
  // of the first.
  EXPECT_EQ(ReadFile(run.Saved() + "r (3).pdf"), kOtherBigPdf);
  // The wording for a file saved under its own name. A renamed one also gets its new name in the
  // listing, as "r (3).pdf" does below.
  const std::string saved = "\" was saved in: " + run.Saved() + " and removed from mail";
  // Kept parts stand unchanged where they were; the listing comes after them, even for r.pdf,
  // which stood before n.txt.
  EXPECT_EQ(run.NewFile(), Head("one", "B") + Part("--B", "n.txt", "note\n") +
                               Listing("--B\n", {"r.pdf" + saved}) + "--B--\n" + Head("two", "C") +
                               Part("--C", "t.pdf", "tiny") +
                               Listing("--C\n", {"r.pdf\" was saved in: " + run.Saved() +
                                                     " as \"r (3).pdf\" and removed from mail",
                                                 "big.bin\" was deleted"}) +
                               "--C--\n");
}

// A rule that cannot be carried out turns into an ordinary stop: the attachment is displayed and
// the run waits, so nothing is lost by the failure.
TEST(RestInOneClick, AFailedSaveStopsAtThatAttachmentWithTheSaveMessage) {
  RestRun run;
  std::filesystem::create_directory(run.Saved());
  run.window.saveAnswers.push_back(run.Saved() + "r.pdf");
  // The size limit of 1 KB makes n.txt stop, which gives the test a moment to act between two
  // saves.
  run.window.restAnswers.push_back(RestFields{DecisionChoice::Detach, "1", ""});
  run.presenter.RestClicked();
  run.window.RunLater();
  ASSERT_EQ(run.OnDisplay(), "n.txt");
  // The folder goes after the first save has succeeded. Keeping n.txt then lets the rule reach the
  // second r.pdf, whose save has nowhere to go.
  std::filesystem::remove_all(run.Saved());
  run.presenter.DoItClicked();
  run.window.RunLater();

  ASSERT_EQ(run.OnDisplay(), "r.pdf");
  EXPECT_EQ(run.presenter.State().State, RunState::Waiting);
  const MessageRequest& told = run.window.messages.back();
  EXPECT_EQ(told.kind, MessageKind::SaveFailed);
  // The plain name r.pdf is tried again, without a number, because the first file vanished
  // together with the folder.
  EXPECT_EQ(told.text.rfind("Could not save the attachment to\n" + run.Saved() + "r.pdf\n\n", 0),
            0u)
      << told.text;
  EXPECT_EQ(run.window.Text(Control::label_RestProgress), "Message 2 of 2");
}

// Neither an unreadable field nor a cancelled dialog may leave half a rule behind; the choice
// already made at the stop does stay.
TEST(RestInOneClick, TheDialogCancelledOrAnUnreadableSizeChangesNothing) {
  RestRun run;
  run.presenter.ChoiceClicked(DecisionChoice::Delete);
  // One RestClicked uses up both answers: "12k" is told and the dialog comes again, then the empty
  // optional cancels it.
  run.window.restAnswers.push_back(RestFields{DecisionChoice::Delete, "12k", "pdf"});
  run.window.restAnswers.push_back(std::nullopt);
  EXPECT_EQ(run.presenter.RestClicked(), DecisionResult::StillWaiting);

  ASSERT_EQ(run.window.Captions(), std::vector<std::string>{"The rest of this file"});
  EXPECT_EQ(run.window.messages[0].kind, MessageKind::RestFilterInvalid);
  EXPECT_EQ(run.window.messages[0].text,
            "\"Larger than\" needs a whole number of KB, not \"12k\".");
  ASSERT_EQ(run.window.restRequests.size(), 2u);
  EXPECT_EQ(run.window.restRequests[1].largerThanKB, "12k") << "asked again with what was typed";
  EXPECT_EQ(run.OnDisplay(), "r.pdf");
  EXPECT_EQ(run.presenter.State().State, RunState::Waiting);

  // No rule: Delete here, then every stop as before.
  run.presenter.DoItClicked();
  // n.txt stops although Delete was carried out just before it, and with no RunLater in between:
  // without a rule the click itself leads to the next stop.
  EXPECT_EQ(run.OnDisplay(), "n.txt");
  run.presenter.ChoiceClicked(DecisionChoice::Delete);
  run.presenter.DoItClicked();
  EXPECT_EQ(run.OnDisplay(), "r.pdf");
}

TEST(RestFilter, TheFieldsReadAsTheBatchToolReadsItsOptions) {
  // One row is a set of dialog fields, the problem text expected from reading them and, where they
  // can be read, one attachment and whether the filter takes it. The last member has a default, so
  // only the rows about forwarded mail name it.
  struct Row {
    const char* largerThan;
    const char* extensions;
    const char* problem;  // "" when the fields are read
    const char* name;
    std::int64_t kb;
    bool taken;
    bool forwardedMail = false;
  };
  // A limit of 5 leaves an attachment of 5 KB alone and takes one of 6. The extension is what
  // follows the last dot, in any case of letters: a.b.JPG matches .Jpg.
  const Row kRows[] = {
      {"", "", "", "any.bin", 0, true},
      {" 5 ", "", "", "a.pdf", 5, false},  // larger than, not as large as
      {"5", "", "", "a.pdf", 6, true},
      {"", " PDF , .Jpg ", "", "a.b.JPG", 1, true},
      {"", "pdf", "", "pdf", 1, false},  // a name without a dot has no extension
      {"5", "pdf", "", "a.doc", 9, false},
      {"-1", "", "\"Larger than\" needs a whole number of KB, not \"-1\".", "", 0, false},
      {"1.5", "", "\"Larger than\" needs a whole number of KB, not \"1.5\".", "", 0, false},
      {"", " , ", "\"Extensions\" needs a comma-separated list of extensions such as pdf,jpg.", "",
       0, false},
      // A forwarded mail goes whole only when its extension is named; otherwise it stops.
      {"", "", "", "fw.eml", 9, false, true},
      {"", "pdf,eml", "", "fw.eml", 9, true, true},
  };
  for (const Row& row : kRows) {
    std::string problem;
    // The choice plays no part in what is checked here; Keep only fills its place in the fields.
    const std::optional<AttachmentFilter> filter =
        ReadRestFilter({DecisionChoice::Keep, row.largerThan, row.extensions}, problem);
    EXPECT_EQ(problem, row.problem) << row.largerThan << "|" << row.extensions;
    // Rows with a problem text give no filter and end here; their name, size and result are only
    // fillers.
    if (!filter) continue;
    AttachmentFound attachment;
    attachment.saveName = row.name;
    attachment.mailSizeKB = row.kb;
    attachment.isForwardedMail = row.forwardedMail;
    EXPECT_EQ(filter->Selects(attachment), row.taken) << row.name;
  }
}

// Vantrel.ini's NameTemplate= files what the rest detaches below the folder of the file the
// save dialog gave, as vantrel-batch --name-template does, shown in the dialog's field; a
// template that cannot be used is told when the run starts, and the rest is saved under the
// attachments' own names.
TEST(RestInOneClick, DetachFilesByTheNameTemplateOfTheSettingsFile) {
  // The same mail and clicks with a good and a bad template; {sender} is the unknown field that
  // spoils the second.
  for (const bool usable : {true, false}) {
    // Set up by hand and not through RestRun, which has no settings file. Vantrel.ini has to be
    // written before the store is built on its folder.
    ScratchDir dir;
    WriteFile(dir.Path("Vantrel.ini"),
              dir.Path("") + "\nNameTemplate=" +
                  (usable ? "{folder}/{subject}/{name}" : "{folder}/{sender}/{name}") + "\n");
    IniSettingsStore settings(dir.Path(""));
    RecordingWindow window;
    RunPresenter presenter{window, settings};
    WriteFile(dir.Path("Inbox.mbx"), kMail);
    window.openAnswers.push_back(dir.Path("Inbox.mbx"));
    presenter.StartRun();
    // Told at the start of the run, before any choice. The bad template does not end the run,
    // which goes on to its first stop.
    EXPECT_EQ(window.messages.size(), usable ? 0u : 1u);
    if (!usable) {
      EXPECT_EQ(window.messages[0].kind, MessageKind::TemplateInvalid);
      EXPECT_NE(window.messages[0].text.find("unknown field {sender}"), std::string::npos);
    }
    const std::string saved = dir.Path("saved");
    std::filesystem::create_directory(saved);
    window.saveAnswers.push_back(saved + "/r.pdf");
    // A template that was refused does not reach the dialog: its field is empty, and the answer
    // below leaves it so.
    const std::string shown = usable ? "{folder}/{subject}/{name}" : "";
    window.restAnswers.push_back(RestFields{DecisionChoice::Detach, "", "", shown});
    presenter.ChoiceClicked(DecisionChoice::Detach);
    EXPECT_EQ(presenter.RestClicked(), DecisionResult::CarriedOut);
    // The dialog showed the template it files by.
    ASSERT_EQ(window.restRequests.size(), 1u);
    EXPECT_EQ(window.restRequests[0].nameTemplate, shown);
    window.RunLater();
    EXPECT_EQ(presenter.State().State, RunState::Ended);

    std::set<std::string> files;
    // Recursive, since the template makes subfolders. Paths are taken relative to the saved folder
    // and with forward slashes, to compare with the lists below.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(saved))
      if (entry.is_regular_file())
        files.insert(std::filesystem::relative(entry.path(), saved).generic_string());
    // The first r.pdf lies at the top because the save dialog named its path; the template files
    // only those after it. Thus {folder}/{subject}/{name} makes Inbox.mbx/two/r.pdf of the second
    // one.
    const std::set<std::string> filed = {"r.pdf",
                                         "Inbox.mbx/one/n.txt",
                                         "Inbox.mbx/two/r.pdf",
                                         "Inbox.mbx/two/t.pdf",
                                         "Inbox.mbx/two/big.bin",
                                         "vantrel-manifest.jsonl"};
    // Without a template all files share one folder, so the second r.pdf collides with the first
    // and becomes "r (2).pdf".
    const std::set<std::string> heaped = {"r.pdf", "n.txt",   "r (2).pdf",
                                          "t.pdf", "big.bin", "vantrel-manifest.jsonl"};
    EXPECT_EQ(files, usable ? filed : heaped);
    if (usable) {
      // In a folder of its own the second r.pdf keeps its name, so its bytes are checked to be the
      // second message's.
      EXPECT_EQ(ReadFile(saved + "/Inbox.mbx/two/r.pdf"), kOtherBigPdf);
    }
  }
}

// The dialog's own template: one that cannot be read is told and the dialog asked again, as
// a filter that cannot be read is; an empty one saves under the attachments' own names.
TEST(RestInOneClick, TheDialogsNameTemplateIsReadLikeItsFilter) {
  RestRun run;
  std::filesystem::create_directory(run.Saved());
  run.window.saveAnswers.push_back(run.Saved() + "r.pdf");
  // {nope} is no known field, so this answer is refused and the next one is used, within the same
  // RestClicked.
  run.window.restAnswers.push_back(RestFields{DecisionChoice::Detach, "", "", "{nope}/{name}"});
  run.window.restAnswers.push_back(RestFields{DecisionChoice::Detach, "", "", "{subject}/{name}"});
  run.presenter.ChoiceClicked(DecisionChoice::Detach);
  EXPECT_EQ(run.presenter.RestClicked(), DecisionResult::CarriedOut);
  run.window.RunLater();
  // The complaint about the template and the box at the end of the run; the second template raised
  // none.
  ASSERT_EQ(run.window.messages.size(), 2u);
  EXPECT_EQ(run.window.messages[0].kind, MessageKind::RestFilterInvalid);
  EXPECT_NE(run.window.messages[0].text.find("unknown field {nope}"), std::string::npos);
  EXPECT_EQ(run.window.restRequests.size(), 2u);
  // This template has no {folder}, so the subject's folder lies directly in the saved one.
  EXPECT_EQ(ReadFile(run.Saved() + "two/r.pdf"), kOtherBigPdf);
  EXPECT_TRUE(std::filesystem::exists(run.Saved() + "one/n.txt"));
}

}  // namespace
}  // namespace vantrel
