/*
 * Copies one mail file into a new file, message by message, putting detached files back or mending
 * the places that name them; the source is only read, and putting the new file in its place is
 * left to the caller. LineReader feeds lines to a loop that cuts them into messages, restoreOne
 * picks the changed or unchanged bytes, and `write` appends them. Walks of one process share the
 * manifests read so far under a mutex. The result says done only after the copy is flushed and
 * closed without error.
 */
#include "restore_detached.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "detach_record.h"
#include "manifest_reader.h"
#include "mbox_separator.h"
#include "platform.h"
#include "processing_run.h"
#include "relink_parts.h"
#include "restore_parts.h"

namespace vantrel::batch {

namespace {

// The detach folder's manifest, read once for all the walks of the process.
const DetachedFiles& DetachedFilesOf(const std::string& folder, WalkOutput& output) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<DetachedFiles>> read;
  const std::lock_guard lock(mutex);
  // The lock is held through the reading, so a second walk waits and finds the entry made. The
  // reference handed out is used after the lock is released, so an entry must never be replaced or
  // erased.
  std::unique_ptr<DetachedFiles>& files = read[folder];
  if (!files) {
    std::vector<stores::ManifestEntry> entries;
    std::vector<std::string> problems;
    if (!ReadManifest(folder, entries, problems))
      output.Err("vantrel-batch: " + folder + " holds no readable " + stores::kManifestJsonName +
                 ": only parts Thunderbird detached itself can be put back\n");
    for (const std::string& problem : problems)
      output.Err("vantrel-batch: " + folder + "/" + stores::kManifestJsonName + ": " + problem +
                 "; passed over\n");
    // Made even when the manifest could not be read, so the complaint is printed once per folder,
    // not once per mail file.
    files = std::make_unique<DetachedFiles>(folder, std::move(entries));
  }
  return *files;
}

// Reads a mail file a line at a time, line ends included, a block at a time.
class LineReader {
 public:
  explicit LineReader(std::FILE* file) : file_(file) {}
  // False only when nothing is left: a last line without a line feed still comes out. A line may
  // span blocks: one of 70000 bytes that starts a block is taken as 65536 bytes, then 4464 after a
  // refill. A read error looks like the end of the file here, so Failed must be asked afterwards.
  bool Next(std::string& line) {
    line.clear();
    for (;;) {
      if (at_ == filled_ && !Refill()) return !line.empty();
      const char* start = block_.data() + at_;
      const void* lf = std::memchr(start, '\n', filled_ - at_);
      const std::size_t take =
          lf == nullptr ? filled_ - at_ : static_cast<const char*>(lf) - start + 1;
      line.append(start, take);
      at_ += take;
      if (lf != nullptr) return true;
    }
  }
  bool Failed() const { return std::ferror(file_) != 0; }

 private:
  bool Refill() {
    filled_ = std::fread(block_.data(), 1, block_.size(), file_);
    at_ = 0;
    return filled_ > 0;
  }
  std::FILE* file_;
  std::array<char, 1 << 16> block_{};
  std::size_t filled_ = 0;
  std::size_t at_ = 0;
};

// A seam for the tests of a killed restore: the process ends at once once the new file is
// written, before anything is put in place.
void StopHereForTest(const char* step) {
  const char* wanted = std::getenv("VANTREL_BATCH_TEST_STOP_AT");
  if (wanted != nullptr && std::strcmp(wanted, step) == 0) std::_Exit(9);
}

}  // namespace

Walked RestoreDetachedFiles(const BatchOptions& options, const FileJob& job,
                            const WalkSource& source, WalkOutput& output) {
  Walked walked;
  FileResult& result = walked.result;
  // Holds for the early returns below; replaced only once the whole copy has succeeded.
  result.statusText = "failed";
  const std::string label = source.label.empty() ? job.label : source.label;
  const std::string prefix = "vantrel-batch: " + (label.empty() ? "" : label + ": ");
  auto say = [&](const std::string& text) { output.Err(prefix + text + "\n"); };
  const bool relinking = !options.relinkFrom.empty();
  // Null while relinking; restoreOne returns from its relinking branch before it would use it.
  const DetachedFiles* files =
      relinking ? nullptr : &DetachedFilesOf(options.restoreFolder, output);

  std::string error;
  const bool oneMessage = source.oneMessage || job.server.oneMessage;
  std::FILE* in =
      platform::OpenRegularForReading(source.path, source.oneMessage, source.identity, error);
  if (in == nullptr) {
    say("cannot read " + source.path + ": " + error);
    return walked;
  }
  const std::string newPath =
      source.newFilePath.empty() ? NewFilePathFor(source.path) : source.newFilePath;
  std::FILE* out =
      platform::CreateFileLike(newPath, source.path, !source.newFilePath.empty(), error);
  if (out == nullptr) {
    std::fclose(in);
    say("cannot create " + newPath + ": " + error);
    return walked;
  }
  // Set before anything is written, so a failed walk still tells the caller which partial file
  // lies there.
  walked.newFilePath = newPath;

  std::int64_t messages = 0;
  std::int64_t messagesRestored = 0;
  std::int64_t refused = 0;
  std::int64_t bytesBefore = 0;
  std::int64_t bytesAfter = 0;
  bool writeFailed = false;
  int writeError = 0;
  // After the first failure nothing more is written, though reading and counting go on; the counts
  // are reported only on success.
  auto write = [&](std::string_view bytes) {
    bytesAfter += static_cast<std::int64_t>(bytes.size());
    if (!writeFailed && !platform::WriteAll(out, bytes.data(), bytes.size(), writeError))
      writeFailed = true;
  };
  // One message: an mbox file's separator line is written as it stands, and the rest goes
  // through the restore.
  auto restoreOne = [&](std::string_view separator, const std::string& message) {
    ++messages;
    bytesBefore += static_cast<std::int64_t>(separator.size() + message.size());
    write(separator);
    // A message other than the one asked for is still counted and copied, since the new file must
    // hold the whole mailbox.
    if (!options.onlyMessageId.empty() &&
        run::LastFieldOf(std::string_view(message).substr(0, HeaderBlockEnd(message)),
                         "message-id") != options.onlyMessageId)
      return write(message);
    if (relinking) {
      MessageRelink relink = RelinkMessage(message, options.relinkFrom, options.relinkTo);
      if (relink.mended == 0) return write(message);
      ++messagesRestored;
      walked.tally.detached += relink.mended;
      walked.tally.attachments += relink.mended;
      return write(relink.bytes);
    }
    MessageRestore restore = RestoreMessage(message, *files);
    // `messages` already counts this one: the third message here after 1000 earlier ones is told
    // as 1003.
    for (const std::string& line : restore.told)
      say("message " + std::to_string(source.messagesBefore + messages) + ": " + line);
    if (restore.outcome == MessageRestore::Outcome::Restored) {
      ++messagesRestored;
      walked.tally.detached += restore.restored;
      walked.tally.attachments += restore.restored;
      return write(restore.bytes);
    }
    if (restore.outcome == MessageRestore::Outcome::Refused) ++refused;
    write(message);
  };

  LineReader reader(in);
  if (oneMessage) {
    std::string message;
    for (std::string line; reader.Next(line);) message += line;
    restoreOne("", message);
  } else {
    std::string separator;
    std::string message;
    bool first = true;
    // A message is handed on when the next separator arrives, the last one after the loop: lines
    // S1, a, S2, b give (S1, a), then (S2, b). The first line has a test of its own; if it opens
    // nothing, it begins a message without a separator. An empty file leaves `first` true and
    // yields no message.
    for (std::string line; reader.Next(line); first = false) {
      const bool opens = first ? OpensMailFile(line) : IsMessageSeparator(line);
      if (!opens) {
        if (first) separator.clear();
        message += line;
        continue;
      }
      if (!first) restoreOne(separator, message);
      separator = line;
      message.clear();
    }
    if (!first) restoreOne(separator, message);
  }
  const bool readFailed = reader.Failed();
  std::fclose(in);
  // The stream's buffer must reach the system before the system can flush it to the disk; fclose
  // below runs even after a failure, to release the handle.
  if (!writeFailed && (std::fflush(out) != 0 || !platform::SyncFileToDisk(out, writeError)))
    writeFailed = true;
  if (std::fclose(out) != 0 && !writeFailed) writeFailed = true;
  if (readFailed || writeFailed) {
    say(readFailed ? "cannot read " + source.path
                   : "cannot write " + newPath + ": " + platform::ErrnoText(writeError));
    return walked;
  }
  if (!source.oneMessage) {
    int folderError = 0;
    platform::SyncFolderOf(newPath, folderError);
  }
  if (messagesRestored > 0) StopHereForTest("restore-written");

  result.messages = messages;
  // `removed` carries the number of files put back or places mended.
  result.removed = walked.tally.detached;
  result.bytesBefore = bytesBefore;
  result.bytesAfter = bytesAfter;
  walked.tally.notDetached = refused;
  result.status = refused > 0 ? run::Status::SomeKept : run::Status::Done;
  result.statusText = refused > 0 ? "done, some left" : "done";
  if (!options.quiet && !oneMessage && relinking)
    say(std::to_string(messages) + " messages: " + std::to_string(walked.tally.detached) +
        " places of detached files mended in " + std::to_string(messagesRestored) +
        " messages; new file " + newPath);
  else if (!options.quiet && !oneMessage)
    say(std::to_string(messages) + " messages: " + std::to_string(walked.tally.detached) +
        " files put back into " + std::to_string(messagesRestored) + " messages, " +
        std::to_string(refused) + " messages left as they are; new file " + newPath);
  return walked;
}

}  // namespace vantrel::batch
