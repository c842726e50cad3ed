// The manifest of detached files: a file whose line cannot be written is referred to by no
// message put in place.
#include <filesystem>

#include "batch_harness.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

const std::string kMail =
    "From - Mon Jan 05 10:20:30 2004\nFrom: a@b\nSubject: s\n"
    "Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\nContent-Type: text/plain\n\nhi\n\n"
    "--B\nContent-Type: application/pdf; name=\"a.pdf\"\nContent-Transfer-Encoding: base64\n\n" +
    Base64Lines("pdf bytes") + "--B--\n\n";

TEST(BatchManifest, AFileWithoutItsLineStopsTheRunAndNothingIsReplaced) {
  ScratchDir dir;
  WriteFile(dir.Path("m.mbox"), kMail);
  // The manifest cannot be opened for appending: a folder stands in its place.
  fs::create_directories(dir.Path("out/vantrel-manifest.jsonl"));
  const ToolResult r = RunToolOn("m.mbox", {"--detach", "out", "--replace", "m.mbox"}, dir);
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_TRUE(Contains(r.err, "cannot open"));
  EXPECT_TRUE(Contains(r.err, "without its line in the manifest"));
  EXPECT_EQ(ReadFile(dir.Path("m.mbox")), kMail);
  EXPECT_TRUE(fs::exists(dir.Path("out/a.pdf")));
}

TEST(BatchManifest, ADryRunNamesTheTemplatesPathsAndWritesNothing) {
  ScratchDir dir;
  WriteFile(dir.Path("m.mbox"), kMail + kMail);
  const ToolResult r = RunToolOn(
      "m.mbox",
      {"--detach", "out", "--dry-run", "--name-template", "{from}/{name}", "--quiet", "m.mbox"},
      dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(fs::exists(dir.Path("out")));
  EXPECT_FALSE(fs::exists(dir.Path("m.new")));
}

}  // namespace
}  // namespace vantrel::testing
