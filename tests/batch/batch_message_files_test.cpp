// vantrel-batch over Maildir and MH messages of awkward shapes: lines that look like mbox
// separators; header, body and quoted-printable lines longer than the line stream's pieces;
// forwarded mails in base64 or quoted-printable. Each run ends in time; the copy's message and
// the detached files hold exactly the bytes expected.
#include <sys/resource.h>
#include <sys/time.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "batch_harness.h"
#include "encoded_message.h"
#include "long_lines.h"
#include "named_rows.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

// The tool runs started while this lives get at most `seconds` of processor time each: one
// that goes round for ever is ended by the system and the test fails instead of hanging.
class ProcessorTimeLimit {
 public:
  explicit ProcessorTimeLimit(rlim_t seconds) {
    getrlimit(RLIMIT_CPU, &saved_);
    // The limit is this process's as well, which has used some time already; a child starts
    // from none.
    rusage own{};
    getrusage(RUSAGE_SELF, &own);
    rlimit limit = saved_;
    limit.rlim_cur = static_cast<rlim_t>(own.ru_utime.tv_sec + own.ru_stime.tv_sec + 1) + seconds;
    if (saved_.rlim_max != RLIM_INFINITY)
      limit.rlim_cur = std::min(limit.rlim_cur, saved_.rlim_max);
    setrlimit(RLIMIT_CPU, &limit);
  }
  ~ProcessorTimeLimit() { setrlimit(RLIMIT_CPU, &saved_); }
  ProcessorTimeLimit(const ProcessorTimeLimit&) = delete;
  ProcessorTimeLimit& operator=(const ProcessorTimeLimit&) = delete;

 private:
  rlimit saved_{};
};

enum class Store { Maildir, Mh };

// A store of the one message `bytes`; returns the message file's path below `root`.
std::string WriteStore(const fs::path& root, Store store, const std::string& bytes) {
  std::string message;
  if (store == Store::Maildir) {
    for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(root / "box" / sub);
    message = "box/cur/1000.M1P1.host:2,S";
  } else {
    fs::create_directories(root / "box");
    WriteFile((root / "box/.mh_sequences").string(), "");
    message = "box/1";
  }
  WriteFile((root / message).string(), bytes);
  return message;
}

// The files below `folder` by name, with their bytes.
std::vector<std::pair<std::string, std::string>> FilesBelow(const fs::path& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
    if (entry.is_regular_file())
      files.emplace_back(entry.path().filename().string(), ReadFile(entry.path().string()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

struct MessageFileRow {
  const char* name;
  std::string message;
  std::vector<std::string> mode;  // mode and filters; the detach folder is "saved"
  // The message in the copy (the store's detached files go to "saved/box/"), and the
  // detached files by name.
  std::string copied;
  std::vector<std::pair<std::string, std::string>> saved;
};

constexpr const char* kSeparator = "From - Thu Jan  1 00:00:00 2004\n";

const std::string kTwoSeparatorsHead = std::string(kSeparator) +
                                       "Subject: two separators\n"
                                       "Content-Type: multipart/mixed; boundary=\"B\"\n\n"
                                       "--B\n\nhello\n" +
                                       kSeparator + "Subject: still the first\n\n";

std::string ListingPart(const std::string& line) {
  return "--B\nContent-Type: text/plain;\n name=\"RemovedAttachments.txt\"\n"
         "Content-Transfer-Encoding: 7bit\nContent-Disposition: inline;\n"
         " filename=\"RemovedAttachments.txt\"\n\nDetached/Deleted attachments:\n\n"
         "Attachment \"" +
         line + "\n\n";
}

const std::string kTextHead =
    "Subject: long lines\nContent-Type: multipart/mixed; boundary=\"B\"\n\n--B\n\nhello\n";
const QuotedPrintableText kLongLine = QuotedPrintableLineOverPieces();

const std::string kForwardHead =
    "Subject: fw\nContent-Type: multipart/mixed; boundary=\"B\"\n\n--B\n\nsee below\n";

// A header line of 1000 characters and `rest`, which the line stream reads after a cut.
std::string LongHeaderLine(const std::string& start, const std::string& rest) {
  return start + std::string(1000 - start.size(), 'a') + rest + "\n";
}

const std::string kLongToHead =
    LongHeaderLine("To: ", "bob@example.org") + "Content-Type: multipart/mixed; boundary=\"B\"\n\n";

const MessageFileRow kMessageFileRows[] = {
    {"separator lines at the start and further on",
     kTwoSeparatorsHead +
         "--B\nContent-Type: application/pdf; name=\"a.pdf\"\n"
         "Content-Transfer-Encoding: base64\n\nJVBERi0xLjQK\n--B--\n" +
         kSeparator,
     {"--delete"},
     kTwoSeparatorsHead + ListingPart("a.pdf\" was deleted") + "--B--\n" + kSeparator,
     {}},
    {"quoted-printable line longer than a piece",
     kTextHead +
         "--B\nContent-Type: text/plain; name=\"long.txt\"\n"
         "Content-Transfer-Encoding: quoted-printable\n\n" +
         kLongLine.encoded + "\n" + kLongLine.encoded + "  \n--B--\n",
     {"--detach", "saved"},
     kTextHead + ListingPart("long.txt\" was saved in: saved/box/ and removed from mail") +
         "--B--\n",
     {{"long.txt", kLongLine.decoded + "\n" + kLongLine.decoded}}},
    {"header lines longer than a piece",
     kLongToHead + "--B\n" + LongHeaderLine("X-Long: ", "--B") +
         "Content-Type: application/pdf; name=\"a.pdf\"\n"
         "Content-Transfer-Encoding: base64\n\nJVBERi0xLjQK\n--B--\n",
     {"--delete", "--to", "bob@example.org"},
     kLongToHead + ListingPart("a.pdf\" was deleted") + "--B--\n",
     {}},
    {"delimiter after the cut of a long body line",
     kTextHead + "--B\nContent-Type: text/plain; name=\"t.txt\"\n\n" + std::string(1000, 'a') +
         "--B\nContent-Type: application/zip\n\nmore\n--B--\n",
     {"--delete"},
     kTextHead + ListingPart("t.txt\" was deleted") + "--B--\n",
     {}},
    // A forwarded mail in base64 or quoted-printable is one file, taken only by its extension.
    {"quoted-printable message kept as it stands",
     "Subject: fw\n" + EncodedMessagePart(MessageEncoding::QuotedPrintable),
     {"--delete"},
     "Subject: fw\n" + EncodedMessagePart(MessageEncoding::QuotedPrintable),
     {}},
    {"quoted-printable message part kept as it stands",
     kForwardHead + "--B\n" + EncodedMessagePart(MessageEncoding::QuotedPrintable) + "--B--\n",
     {"--delete"},
     kForwardHead + "--B\n" + EncodedMessagePart(MessageEncoding::QuotedPrintable) + "--B--\n",
     {}},
    {"base64 message part taken whole by its extension",
     kForwardHead + "--B\n" + EncodedMessagePart(MessageEncoding::Base64) + "--B--\n",
     {"--detach", "saved", "--ext", "eml"},
     kForwardHead + ListingPart("Part 1.2\" was saved in: saved/box/ as \"Part 1.2.eml\" and removed from mail") +
         "--B--\n",
     {{"Part 1.2.eml", kInnerMessage}}},
};

class MessageFiles : public ::testing::TestWithParam<MessageFileRow> {};

TEST_P(MessageFiles, GiveTheExpectedCopyAndFilesInTime) {
  const MessageFileRow& row = GetParam();
  for (const Store store : {Store::Maildir, Store::Mh}) {
    SCOPED_TRACE(store == Store::Maildir ? "Maildir" : "MH");
    ScratchDir dir;
    const std::string message = WriteStore(dir.Root(), store, row.message);
    const ProcessorTimeLimit limit(20);

    const ToolResult list = RunToolOn(message, {"--list", "box"}, dir);
    EXPECT_EQ(list.exitCode, 0) << list.err;

    std::vector<std::string> args = row.mode;
    args.push_back("box");
    const ToolResult run = RunToolOn(message, args, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string copy = "box.new" + message.substr(3);
    EXPECT_TRUE(SameBytes(ReadFile(dir.Path(copy)), row.copied));
    EXPECT_EQ(FilesBelow(dir.Path("saved")), row.saved);
  }
}

INSTANTIATE_TEST_SUITE_P(BatchTool, MessageFiles, ::testing::ValuesIn(kMessageFileRows), RowName());

}  // namespace
}  // namespace vantrel::testing
