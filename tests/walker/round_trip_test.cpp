// With Keep for every attachment nothing changes: the new file is the mail file byte for
// byte, whatever its line ends, expunged messages left out; and a second run over a new
// file finds nothing left to remove.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
// libstdc++'s regex trips a false -Wmaybe-uninitialized in optimised builds.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop

#include "walk_run.h"

namespace vantrel {
namespace {

using testing::ReadFile;
using testing::ScratchDir;
using testing::WalkRun;

// "From ", a sender, and an asctime date with an optional zone (RFC 4155).
bool IsSeparator(std::string_view line) {
  static const std::regex kSeparator(
      "^[Ff][Rr][Oo][Mm] \\S.*\\b(Mon|Tue|Wed|Thu|Fri|Sat|Sun) +"
      "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) +[0-9]{1,2} +"
      "[0-9]{1,2}:[0-9]{2}(:[0-9]{2})? +([+-][0-9]{4} +|[A-Za-z]{1,5} +)?([0-9]{4}|[0-9]{2})\\b.*",
      std::regex::icase);
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return std::regex_match(text, kSeparator);
}

// The status value's flag 0x0008 marks the message expunged.
bool MarksExpunged(std::string_view line) {
  std::string name(line.substr(0, 17));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name != "x-mozilla-status:") return false;
  const std::string value(line.substr(17));
  return (std::strtoul(value.c_str(), nullptr, 16) & 0x0008) != 0;
}

// The expected new file, computed on its own: messages begin at separator lines; one
// whose header block (up to its first empty line) carries the expunged mark is dropped.
std::string ExpectedNewFile(const std::string& text) {
  std::string out;
  std::string header;
  bool inHeader = false;
  bool expunged = false;
  bool dropping = false;
  bool canBeExpunged = false;
  bool started = false;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string_view line(text.data() + at, end - at);
    at = end;
    const bool first = !started;
    started = true;
    if (IsSeparator(line) || first) {
      if (inHeader && !expunged) out += header;
      header.assign(line);
      inHeader = true;
      canBeExpunged = IsSeparator(line);
      expunged = false;
      continue;
    }
    if (inHeader) {
      if (line == "\n" || line == "\r\n") {
        inHeader = false;
        dropping = expunged;
        if (!expunged) out += header;
        header.clear();
      } else {
        header += line;
        expunged = expunged || (canBeExpunged && MarksExpunged(line));
        continue;
      }
    }
    if (!dropping) out += line;
  }
  if (inHeader && !expunged) out += header;
  return out;
}

// False when the file is no mbox file (the format check turns it away).
bool ExpectRoundTrip(const std::string& mail, const std::string& what) {
  if (mail.compare(0, 5, "From ") != 0 || !IsSeparator(mail.substr(0, mail.find('\n'))))
    return false;
  WalkRun run;
  const std::string out = run.Run(mail);
  EXPECT_EQ(run.state.Outcome, RunOutcome::Completed) << what;
  EXPECT_TRUE(out == ExpectedNewFile(mail))
      << what << ": new file differs (" << out.size() << " bytes, expected "
      << ExpectedNewFile(mail).size() << ")";
  return true;
}

TEST(RoundTrip, KeepEverywhereOverGeneratedMailFiles) {
  if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  const char* options[] = {
      "--messages 30 --seed 1 --expunged 0.2 --forwarded 0.3 --attachment-size 1K:40K",
      "--messages 30 --seed 2 --line-ends lf --forwarded 0.5 --encoded-words 0.5 "
      "--attachment-size 10:5K",
      "--messages 20 --seed 3 --types bmp,jpg,txt,zip --attachments 0:4 --attachment-size 1:3K",
  };
  ScratchDir dir;
  for (const char* option : options) {
    const std::string path = dir.Path("generated.mbox");
    const std::string command =
        std::string("python3 ") + VANTREL_MAILGEN + " " + option + " --quiet -o '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ExpectRoundTrip(ReadFile(path), option);
  }
}

TEST(RoundTrip, KeepEverywhereOverTheCorpus) {
  namespace fs = std::filesystem;
  const fs::path corpus = VANTREL_CORPUS_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  int mailFiles = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    mailFiles += ExpectRoundTrip(ReadFile(entry.path().string()), entry.path().string());
  }
  EXPECT_GT(mailFiles, 0);
  std::cout << mailFiles << " mbox files of the corpus walked\n";
}

// Every attachment of each real mail deleted, in either style of placeholder: a second run
// over the new file finds nothing to offer and writes it byte for byte. A single message
// (.eml) gets a separator line to be a mail file.
TEST(RoundTrip, ASecondRunOverTheCorpusFindsNothingToRemove) {
  namespace fs = std::filesystem;
  const fs::path corpus = VANTREL_CORPUS_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  int changed = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name == "MANIFEST.tsv" || name == "README.md") continue;
    std::string mail = ReadFile(entry.path().string());
    if (!mail.starts_with("From ")) mail = "From - Mon Jan  1 00:00:00 2024\n" + mail + "\n";
    for (const PlaceholderStyle style :
         {PlaceholderStyle::Thunderbird, PlaceholderStyle::Listing}) {
      SCOPED_TRACE(entry.path().string() +
                   (style == PlaceholderStyle::Thunderbird ? " thunderbird" : " listing"));
      auto run = [style](WalkRun& walk, const std::string& text) {
        walk.state.Options.Placeholders = style;
        walk.state.Options.PlaceholderDate = "Mon Jan 12 10:00:00 2004";
        return walk.RunDeciding(text, [](const AttachmentFound&) { return testing::Delete(); });
      };
      WalkRun first;
      const std::string once = run(first, mail);
      if (first.state.Outcome != RunOutcome::Completed || first.stops.empty()) continue;
      WalkRun second;
      EXPECT_EQ(run(second, once), once);
      EXPECT_TRUE(second.stops.empty()) << second.stops.front().name;
      ++changed;
    }
  }
  EXPECT_GT(changed, 0);
  std::cout << changed << " new files of the corpus walked again\n";
}

}  // namespace
}  // namespace vantrel
