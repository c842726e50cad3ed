/*
 * Writes and reads back the digests of files put in place, in two text layouts that share one
 * append routine and one digest parser. A mail file's record is a head line and one digest,
 * rewritten each time; a folder store's record grows by one tab-separated line per message. The
 * restore compares these digests with what the store holds now, so a record that does not parse
 * counts as absent.
 */
#include "replaced_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vantrel::backup {

namespace {

constexpr const char* kFileRecordHead = "vantrel-replaced 1";

// Succeeds only when the whole text went out in one write and fsync confirmed it. O_APPEND puts
// each write at the file's current end, so lines from several threads do not overwrite each other;
// O_NOFOLLOW refuses a path whose last part is a symbolic link.
bool AppendDurably(const std::string& path, const std::string& text, std::string& problem) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  const bool written = fd >= 0 &&
                       write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       fsync(fd) == 0;
  // Kept before close, which may change errno.
  const int error = errno;
  if (fd >= 0) close(fd);
  if (!written) problem = "cannot write " + path + ": " + std::strerror(error);
  return written;
}

// A SHA-256 in hex is 64 characters, so a digest cut short is refused.
bool ParseDigest(std::istream& in, stores::FileDigest& digest) {
  in >> digest.size >> digest.sha256;
  return static_cast<bool>(in) && digest.sha256.size() == 64 && digest.size >= 0;
}

}  // namespace

std::string MailFileRecordPath(const std::string& backupPath) {
  return backupPath + kReplacedRecordName;
}

bool RecordReplacedFile(const std::string& backupPath, const stores::FileDigest& placed,
                        std::string& problem) {
  const std::string path = MailFileRecordPath(backupPath);
  std::error_code ec;
  // The reader takes only the first head and digest, so an older record left here would hide the
  // new one.
  std::filesystem::remove(path, ec);
  return AppendDurably(path,
                       std::string(kFileRecordHead) + "\n" + std::to_string(placed.size) + ' ' +
                           placed.sha256 + '\n',
                       problem);
}

std::optional<stores::FileDigest> ReadReplacedFile(const std::string& backupPath,
                                                   std::string& problem) {
  const std::string path = MailFileRecordPath(backupPath);
  std::ifstream in(path);
  std::string head;
  stores::FileDigest digest;
  if (!in || !std::getline(in, head) || head != kFileRecordHead || !ParseDigest(in, digest)) {
    problem = "no record of what the run put in place (" + path + ")";
    return std::nullopt;
  }
  return digest;
}

bool RecordReplacedMessage(const std::string& backupRoot, const std::string& inBackup,
                           const ReplacedMessage& message, std::string& problem) {
  // Tabs and line ends are in no name a run gives; a name with one is not recorded.
  for (const std::string* name : {&inBackup, &message.inStore}) {
    if (name->find_first_of("\t\n") != std::string::npos) {
      problem = "the name " + *name + " cannot be recorded for --restore-backup";
      return false;
    }
  }
  return AppendDurably((std::filesystem::path(backupRoot) / kReplacedRecordName).string(),
                       inBackup + '\t' + message.inStore + '\t' +
                           std::to_string(message.placed.size) + ' ' + message.placed.sha256 + '\n',
                       problem);
}

std::map<std::string, ReplacedMessage> ReadReplacedMessages(const std::string& backupRoot,
                                                            std::string& problem) {
  std::map<std::string, ReplacedMessage> out;
  const std::string path = (std::filesystem::path(backupRoot) / kReplacedRecordName).string();
  std::ifstream in(path);
  // Only a file that cannot be opened sets `problem`; an empty one gives an empty map.
  if (!in) {
    problem = "no record of what the run put in place (" + path + ")";
    return out;
  }
  for (std::string line; std::getline(in, line);) {
    const std::size_t first = line.find('\t');
    const std::size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    if (second == std::string::npos) continue;  // a line cut by a stop
    ReplacedMessage message;
    // For "cur/a", tab, "new/b", tab, the tabs are at 5 and 11, so 5 characters from 6 give
    // "new/b".
    message.inStore = line.substr(first + 1, second - first - 1);
    std::istringstream rest(line.substr(second + 1));
    // A later line for the same original overwrites the earlier; one with a bad digest leaves it
    // standing.
    if (ParseDigest(rest, message.placed)) out[line.substr(0, first)] = message;
  }
  return out;
}

}  // namespace vantrel::backup
