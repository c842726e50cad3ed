// The files the batch tool writes: the listing names each detached file as it was written
// where that is not the attachment's name, and a detached file is no more open than the mail
// file it came from.
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "batch_harness.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

std::string Part(const std::string& header, const std::string& bytes) {
  return "--B\n" + header + "Content-Transfer-Encoding: base64\n\n" + Base64Lines(bytes);
}

std::string Named(const std::string& type, const std::string& name, const std::string& bytes) {
  return Part("Content-Type: " + type + "; name=\"" + name + "\"\n", bytes);
}

const std::string kHead =
    "From - Mon Jan 05 10:20:30 2004\nSubject: m\n"
    "Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\n"
    "Content-Type: text/plain\n\nhi\n\n";

std::string Message(const std::string& parts) {
  return kHead + parts + "--B--\n\n";
}

// The message with its listing of `lines` in the place of its files.
std::string ListingMessage(const std::vector<std::string>& lines) {
  return Message(Listing("--B\n", lines, true));
}

// A listing line after its opening "Attachment \"".
std::string Saved(const std::string& name, const std::string& folder,
                  const std::string& written = "") {
  return name + "\" was saved in: " + folder + (written.empty() ? "" : " as \"" + written + "\"") +
         " and removed from mail";
}

const std::string kMenu = "Café-Menü.jpg";
const std::string kMenuTwo = "Café-Menü (2).jpg";
const std::string kLong = std::string(250, 'x') + ".pdf";
const std::string kCut = std::string(196, 'x') + ".pdf";

// A name taken in the folder, one too long for a file system, one with a folder in it, an
// untitled part and a name of its own: each file holds its bytes, and the listing names every
// file written under another name than the attachment's.
TEST(BatchSavedNames, TheListingNamesEachFileAsItWasWritten) {
  ScratchDir dir;
  WriteFile(dir.Path("m.mbox"), Message(Named("image/jpeg", kMenu, "menu bytes") +
                                        Named("application/pdf", kLong, "long bytes") +
                                        Named("text/plain", "docs/plan.txt", "plan bytes") +
                                        Part("Content-Type: application/pdf\n", "untitled bytes") +
                                        Named("text/plain", "own.txt", "own bytes")));
  fs::create_directories(dir.Path("out"));
  WriteFile(dir.Path("out/" + kMenu), "another menu");

  const ToolResult r = RunToolOn("m.mbox", {"--detach", "out", "m.mbox"}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;

  EXPECT_EQ(ReadFile(dir.Path("out/" + kMenu)), "another menu");
  EXPECT_EQ(ReadFile(dir.Path("out/" + kMenuTwo)), "menu bytes");
  EXPECT_EQ(ReadFile(dir.Path("out/" + kCut)), "long bytes");
  EXPECT_EQ(ReadFile(dir.Path("out/plan.txt")), "plan bytes");
  EXPECT_EQ(ReadFile(dir.Path("out/Part 1.5.pdf")), "untitled bytes");
  EXPECT_EQ(ReadFile(dir.Path("out/own.txt")), "own bytes");
  EXPECT_TRUE(SameBytes(
      ReadFile(dir.Path("m.new")),
      ListingMessage({Saved(kMenu, "out/", kMenuTwo), Saved(kLong, "out/", kCut),
                      Saved("docs/plan.txt", "out/", "plan.txt"),
                      Saved("Part 1.5", "out/", "Part 1.5.pdf"), Saved("own.txt", "out/")})));
}

// A decisions file's path names the file: the listing names it too when its name is not the
// attachment's.
TEST(BatchSavedNames, ADecisionsPathUnderAnotherNameIsNamed) {
  ScratchDir dir;
  WriteFile(dir.Path("m.mbox"), Message(Named("image/jpeg", kMenu, "menu bytes") +
                                        Named("text/plain", "own.txt", "own bytes")));
  fs::create_directories(dir.Path("out"));
  WriteFile(dir.Path("d.txt"), "detach " + dir.Path("out/Speisekarte.jpg") + "\ndetach " +
                                   dir.Path("out/own.txt") + "\n");

  const ToolResult r = RunToolOn("m.mbox", {"--decisions", "d.txt", "m.mbox"}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(dir.Path("out/Speisekarte.jpg")), "menu bytes");
  const std::string out = dir.Path("out") + "/";
  EXPECT_TRUE(
      SameBytes(ReadFile(dir.Path("m.new")),
                ListingMessage({Saved(kMenu, out, "Speisekarte.jpg"), Saved("own.txt", out)})));
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

// Under the usual umask, a private mail file and a private Maildir message give private
// files; a mail file every user may read gives files every user may read.
TEST(BatchSavedNames, ADetachedFileIsNoMoreOpenThanItsMailFile) {
  ScratchDir dir;
  const std::string message = Message(Named("text/plain", "a.txt", "a bytes"));
  WriteFile(dir.Path("private.mbox"), message);
  WriteFile(dir.Path("open.mbox"), message);
  fs::create_directories(dir.Path("Mail/new"));
  fs::create_directories(dir.Path("Mail/tmp"));
  fs::create_directories(dir.Path("Mail/cur"));
  WriteFile(dir.Path("Mail/cur/1.M1P1.host:2,S"), message.substr(message.find('\n') + 1));
  ASSERT_EQ(chmod(dir.Path("private.mbox").c_str(), 0600), 0);
  ASSERT_EQ(chmod(dir.Path("open.mbox").c_str(), 0644), 0);
  ASSERT_EQ(chmod(dir.Path("Mail/cur/1.M1P1.host:2,S").c_str(), 0600), 0);

  const mode_t saved = umask(022);
  const ToolResult mbox = RunTool({"--detach", "out", "private.mbox", "open.mbox"}, dir);
  const ToolResult maildir = RunTool({"--detach", "box", "Mail"}, dir);
  umask(saved);
  ASSERT_EQ(mbox.exitCode, 0) << mbox.err;
  ASSERT_EQ(maildir.exitCode, 0) << maildir.err;
  std::map<std::string, mode_t> modes;
  for (const char* folder : {"out", "box"}) {
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path(folder)))
      if (entry.is_regular_file())
        modes[fs::relative(entry.path(), dir.Root()).string()] = ModeOf(entry.path().string());
  }
  // The manifest tells of every mail file's messages: it is private.
  EXPECT_EQ(modes, (std::map<std::string, mode_t>{{"out/private.mbox/a.txt", 0600},
                                                  {"out/open.mbox/a.txt", 0644},
                                                  {"out/vantrel-manifest.jsonl", 0600},
                                                  {"box/Mail/a.txt", 0600},
                                                  {"box/vantrel-manifest.jsonl", 0600}}));
}

}  // namespace
}  // namespace vantrel::testing
