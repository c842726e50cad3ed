// Detached files are saved once: the same bytes again, in this run or already in the folder
// under the name they would get, are not left a second time, and the listing names the file
// that holds them.
#include <filesystem>

#include "batch_harness.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

std::string Picture(int seed) {
  std::string bytes = "\x89PNG\r\n\x1a\n";
  for (int i = 0; bytes.size() < 3000; ++i) bytes += static_cast<char>((i * 131 + seed) % 251);
  return bytes;
}

std::string Part(const std::string& name, const std::string& bytes) {
  return "--B\nContent-Type: image/png; name=\"" + name +
         "\"\nContent-Transfer-Encoding: base64\n\n" + Base64Lines(bytes);
}

std::string Message(int number, const std::string& parts) {
  return "From - Mon Jan 05 10:20:3" + std::to_string(number) +
         " 2004\nSubject: m\nContent-Type: multipart/mixed; boundary=\"B\"\n\n--B\n"
         "Content-Type: text/plain\n\nhi\n\n" +
         parts + "--B--\n\n";
}

std::string ListingPart(const std::vector<std::string>& lines) {
  std::string text =
      "--B\nContent-Type: text/plain;\n name=\"RemovedAttachments.txt\"\n"
      "Content-Transfer-Encoding: 7bit\nContent-Disposition: inline;\n"
      " filename=\"RemovedAttachments.txt\"\n\nDetached/Deleted attachments:\n";
  for (const std::string& line : lines) text += "\n" + line;
  return text + "\n\n";
}

std::string Saved(const std::string& name, const std::string& folder) {
  return "Attachment \"" + name + "\" was saved in: " + folder + " and removed from mail";
}

// The logo comes twice in the first message, again in the second and, under another name,
// in the third; the folder already holds the signature picture under its own name, and a
// different file under the name of the third message's photo.
TEST(BatchIdenticalFiles, AreSavedOnceAndTheListingNamesTheFileThatHoldsThem) {
  const std::string logo = Picture(1);
  const std::string signature = Picture(2);
  const std::string photo = Picture(3);
  const std::string mail = Message(1, Part("logo.png", logo) + Part("logo.png", logo)) +
                           Message(2, Part("logo.png", logo) + Part("signature.png", signature)) +
                           Message(3, Part("image001.png", logo) + Part("photo.png", photo));
  ScratchDir dir;
  WriteFile(dir.Path("m.mbox"), mail);
  fs::create_directories(dir.Path("out"));
  WriteFile(dir.Path("out/signature.png"), signature);
  WriteFile(dir.Path("out/photo.png"), "another photo");
  const auto signatureTime = fs::last_write_time(dir.Path("out/signature.png"));

  const ToolResult r = RunToolOn("m.mbox", {"--detach", "out", "--save-once", "m.mbox"}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;

  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir.Path("out")))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"logo.png", "photo (2).png", "photo.png",
                                             "signature.png", "vantrel-manifest.jsonl"}));
  EXPECT_TRUE(SameBytes(ReadFile(dir.Path("out/logo.png")), logo));
  EXPECT_TRUE(SameBytes(ReadFile(dir.Path("out/photo (2).png")), photo));
  EXPECT_EQ(ReadFile(dir.Path("out/photo.png")), "another photo");
  EXPECT_EQ(fs::last_write_time(dir.Path("out/signature.png")), signatureTime);

  auto message = [](int number, const std::vector<std::string>& lines) {
    return "From - Mon Jan 05 10:20:3" + std::to_string(number) +
           " 2004\nSubject: m\nContent-Type: multipart/mixed; boundary=\"B\"\n\n--B\n"
           "Content-Type: text/plain\n\nhi\n\n" +
           ListingPart(lines) + "--B--\n\n";
  };
  const std::string expected =
      message(1, {Saved("logo.png", "out/"), Saved("logo.png", "out/")}) +
      message(2, {Saved("logo.png", "out/"), Saved("signature.png", "out/")}) +
      message(3, {"Attachment \"image001.png\" was saved in: out/ as \"logo.png\" and removed "
                  "from mail",
                  "Attachment \"photo.png\" was saved in: out/ as \"photo (2).png\" and removed "
                  "from mail"});
  EXPECT_TRUE(SameBytes(ReadFile(dir.Path("m.new")), expected));
  EXPECT_NE(r.err.find("4 detached files were not saved again, since an identical file was "
                       "there; that saved 11.7 KiB (12000 bytes)"),
            std::string::npos)
      << r.err;
}

// A Maildir's messages are walked one by one, side by side: a file is still saved once
// across all of them, whichever message comes first.
TEST(BatchIdenticalFiles, AreSavedOnceAcrossTheMessagesOfAFolder) {
  const std::string logo = Picture(1);
  const std::string signature = Picture(2);
  const std::string photo = Picture(3);
  const std::string messages[] = {
      Message(1, Part("logo.png", logo) + Part("logo.png", logo)),
      Message(2, Part("logo.png", logo) + Part("signature.png", signature)),
      Message(3, Part("image001.png", logo) + Part("photo.png", photo))};
  ScratchDir dir;
  for (const char* sub : {"Mail/cur", "Mail/new", "Mail/tmp", "out/Mail"})
    fs::create_directories(dir.Path(sub));
  for (int i = 0; i < 3; ++i) {
    const std::string& m = messages[i];
    WriteFile(dir.Path("Mail/cur/" + std::to_string(i) + ".M1P1.host:2,S"),
              m.substr(m.find('\n') + 1));
  }
  // The folder's own folder of detached files.
  WriteFile(dir.Path("out/Mail/signature.png"), signature);
  WriteFile(dir.Path("out/Mail/photo.png"), "another photo");

  const ToolResult r =
      RunTool({"--detach", "out", "--save-once", "--jobs", "3", "Mail"}, dir.Root());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> logos;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path("out"))) {
    if (!entry.is_regular_file()) continue;
    ++files;
    if (SameBytes(ReadFile(entry.path().string()), logo)) logos.push_back(entry.path().string());
  }
  EXPECT_EQ(logos.size(), 1u);
  EXPECT_EQ(files, 5);  // the logo, the two that were there, the other photo, the manifest
  EXPECT_NE(r.err.find("4 detached files were not saved again"), std::string::npos) << r.err;
}

// With Thunderbird's parts, the part of a file not saved again points at the file that
// holds its bytes, so that Thunderbird opens it.
TEST(BatchIdenticalFiles, ThunderbirdsPartsPointAtTheFileThatHoldsThem) {
  const std::string logo = Picture(1);
  ScratchDir dir;
  WriteFile(dir.Path("m.mbox"),
            Message(1, Part("logo.png", logo)) + Message(2, Part("image001.png", logo)));
  const ToolResult r = RunToolOn(
      "m.mbox", {"--detach", "out", "--save-once", "--placeholders", "thunderbird", "m.mbox"}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(fs::exists(dir.Path("out/image001.png")));
  const std::string url = "X-Mozilla-External-Attachment-URL: file://" + dir.Path("out/logo.png");
  const std::string out = ReadFile(dir.Path("m.new"));
  const std::size_t first = out.find(url);
  ASSERT_NE(first, std::string::npos) << out;
  const std::size_t second = out.find(url, first + 1);
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_NE(out.rfind("filename=\"image001.png\"", second), std::string::npos);
}

}  // namespace
}  // namespace vantrel::testing
