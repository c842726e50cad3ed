// --name-template: each attachment filed where its template puts it, under a name every
// common disk takes, never outside the detach folder and never over another file.
#include <filesystem>
#include <set>

#include "batch_harness.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

const std::string kRtlo = "\xE2\x80\xAE";  // U+202E, RIGHT-TO-LEFT OVERRIDE
const std::string k400 = std::string(396, 'n') + ".pdf";

std::string Part(const std::string& name, const std::string& bytes) {
  return "--B\nContent-Type: application/octet-stream; name=\"" + name +
         "\"\nContent-Transfer-Encoding: base64\n\n" + Base64Lines(bytes);
}

std::string Message(const std::string& from, const std::string& date, const std::string& subject,
                    const std::string& parts) {
  return "From - Mon Jan 05 10:20:30 2004\nFrom: " + from + "\nDate: " + date +
         "\nSubject: " + subject +
         "\nContent-Type: multipart/mixed; boundary=\"B\"\n\n--B\nContent-Type: text/plain\n\n"
         "hi\n\n" +
         parts + "--B--\n\n";
}

std::set<std::string> SavedFiles(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path().filename() != "vantrel-manifest.jsonl")
      files.insert(fs::relative(entry.path(), root).generic_string());
  return files;
}

// Windows' reserved names, a name of 400 bytes, "..", a bidirectional override and the same
// name from two messages of one sender: each file where the template says, under these names.
TEST(BatchNameTemplate, FilesEachAttachmentUnderASafeFreeName) {
  ScratchDir dir;
  const std::string ann = "Ann Smith <ann@example.org>";
  WriteFile(
      dir.Path("m.mbox"),
      Message(ann, "Mon, 05 Jan 2004 10:20:30 +0000", "CON",
              Part("report.pdf", "one") + Part("nul.txt", "two") + Part(k400, "three") +
                  Part("..", "four") + Part("invoice" + kRtlo + "fdp.exe", "five")) +
          Message("bob@example.net", "Tue, 01 Feb 2005 08:00:00 +0000", "Re: a/b",
                  Part("report.pdf", "six")) +
          Message(ann, "Wed, 07 Jan 2004 23:59:00 -0100", "again", Part("report.pdf", "seven")));

  const ToolResult r = RunToolOn(
      "m.mbox", {"--detach", "out", "--name-template", "{date:%Y}/{from}/{name}", "m.mbox"}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;

  const std::string ann2004 = "2004/ann@example.org/";
  EXPECT_EQ(SavedFiles(dir.Path("out")),
            (std::set<std::string>{ann2004 + "report.pdf", ann2004 + "_nul.txt",
                                   ann2004 + std::string(196, 'n') + ".pdf", ann2004 + "attachment",
                                   ann2004 + "invoicefdp.exe", "2005/bob@example.net/report.pdf",
                                   ann2004 + "report (2).pdf"}));
  EXPECT_EQ(ReadFile(dir.Path("out/" + ann2004 + "report (2).pdf")), "seven");
  EXPECT_EQ(ReadFile(dir.Path("out/" + ann2004 + "_nul.txt")), "two");
  // The listing names the folder each file went to.
  EXPECT_TRUE(Contains(ReadFile(dir.Path("m.new")), "was saved in: out/2005/bob@example.net/"));

  // The subject's own "/" makes no folder; a reserved name as a folder gets its "_".
  ScratchDir second;
  fs::copy_file(dir.Path("m.mbox"), second.Path("m.mbox"));
  const ToolResult bySubject = RunToolOn(
      "m.mbox", {"--detach", "out", "--name-template", "{subject}/{date}.{ext}", "m.mbox"}, second);
  ASSERT_EQ(bySubject.exitCode, 0) << bySubject.err;
  EXPECT_EQ(
      SavedFiles(second.Path("out")),
      (std::set<std::string>{"_CON/2004-01-05.pdf", "_CON/2004-01-05.txt",
                             "_CON/2004-01-05 (2).pdf", "_CON/2004-01-05", "_CON/2004-01-05.exe",
                             "Re_ a_b/2005-02-01.pdf", "again/2004-01-08.pdf"}));
}

TEST(BatchNameTemplate, ABadTemplateIsRefusedBeforeAnythingIsWritten) {
  ScratchDir dir;
  WriteFile(dir.Path("m.mbox"),
            Message("a@b", "Mon, 05 Jan 2004 10:20:30 +0000", "s", Part("a.pdf", "x")));
  for (const char* bad : {"{date}/{sender}/{name}", "/abs/{name}", "{date:%Y/%m}"}) {
    const ToolResult r =
        RunToolOn("m.mbox", {"--detach", "out", "--name-template", bad, "m.mbox"}, dir);
    EXPECT_EQ(r.exitCode, 1) << bad;
    EXPECT_TRUE(Contains(r.err, "name template")) << bad;
    EXPECT_FALSE(fs::exists(dir.Path("out")));
    EXPECT_FALSE(fs::exists(dir.Path("m.new")));
  }
  const ToolResult unknown =
      RunTool({"--detach", "out", "--name-template", "{sender}", "m.mbox"}, dir.Root());
  EXPECT_TRUE(Contains(unknown.err, "unknown field {sender}; the fields are {date}"));
  const ToolResult withoutDetach =
      RunTool({"--delete", "--name-template", "{name}", "m.mbox"}, dir.Root());
  EXPECT_EQ(withoutDetach.exitCode, 1);
  EXPECT_TRUE(Contains(withoutDetach.err, "--name-template goes with --detach"));
}

// A link below the detach folder, where the template makes a folder, is not gone through:
// the attachment is kept and nothing is written where the link points.
TEST(BatchNameTemplate, NoLinkBelowTheDetachFolderIsFollowed) {
  ScratchDir dir;
  WriteFile(dir.Path("m.mbox"),
            Message("a@b", "Mon, 05 Jan 2004 10:20:30 +0000", "s", Part("a.pdf", "x")));
  fs::create_directories(dir.Path("out"));
  fs::create_directories(dir.Path("elsewhere"));
  fs::create_directory_symlink(dir.Path("elsewhere"), dir.Path("out/2004"));
  const ToolResult r = RunToolOn(
      "m.mbox", {"--detach", "out", "--name-template", "{date:%Y}/{name}", "m.mbox"}, dir);
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_TRUE(Contains(r.err, "is no folder"));
  EXPECT_TRUE(fs::is_empty(dir.Path("elsewhere")));
  EXPECT_TRUE(Contains(ReadFile(dir.Path("m.new")), Base64Lines("x")));
}

// Without a template too: a saved name shows the extension it has.
TEST(BatchNameTemplate, BidirectionalControlsLeaveEverySavedName) {
  ScratchDir dir;
  WriteFile(dir.Path("m.mbox"),
            Message("a@b", "Mon, 05 Jan 2004 10:20:30 +0000", "s",
                    Part("photo" + kRtlo + "gpj.exe", "x") + Part("\xE2\x81\xA6"
                                                                  "a\xE2\x80\x8E"
                                                                  "b\xD8\x9C.txt\xE2\x81\xA9",
                                                                  "y")));
  const ToolResult r = RunToolOn("m.mbox", {"--detach", "out", "m.mbox"}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(SavedFiles(dir.Path("out")), (std::set<std::string>{"photogpj.exe", "ab.txt"}));
}

}  // namespace
}  // namespace vantrel::testing
