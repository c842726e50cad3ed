// The line stream: the only way the engine reads the mail file and writes the new file.
//
// Reading follows the text-mode rules of the mail file: every CR byte is dropped and the
// byte after it is delivered in its place without being examined again (CR LF arrives as
// LF, a lone CR vanishes, CR CR LF arrives as CR LF). A line is complete after its LF
// (and one CR that directly follows the LF, if any), or as a piece of 1000 characters of
// a longer line. The last line of the file is delivered whether or not it ends with a LF;
// the read after it finds no more data and ends the run.
//
// Positions are real byte offsets of the mail file, whatever its line ends, and 64-bit.
// Writing stores every LF as CR LF. Both directions are buffered in large blocks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel {

enum class StreamEnd { EndOfMail, ReadError, WriteError };

// Told once when the stream ends: at the end of the mail file or at the first failure.
using StreamEndHandler = std::function<void(StreamEnd why)>;

class LineStream {
 public:
  static constexpr int kMaxPiece = 1000;
  static constexpr int kLineBufferSize = 1004;
  // Room for the fast scan, which copies whole 16-byte blocks.
  static constexpr int kLineBufferRoom = kLineBufferSize + 16;

  LineStream();
  ~LineStream();
  LineStream(const LineStream&) = delete;
  LineStream& operator=(const LineStream&) = delete;

  // Opening; on failure `error` gets the reason (strerror text) and nothing stays open.
  bool OpenMailFile(const std::string& path, std::string& error);
  bool CreateNewFile(const std::string& path, std::string& error);
  void SetEndHandler(StreamEndHandler handler) { endHandler_ = std::move(handler); }

  // Reads the next line into LineBuffer; returns the count of characters stored, or 0 when
  // this read found no more data (the run then ends) or the stream had already ended.
  std::int32_t ReadMailLine();
  // Makes the next read deliver the current line again and empties LineBuffer.
  void UnreadMailLine();
  void WriteNewFile(const char* bytes, std::size_t count);
  void WriteNewFile(std::string_view text) { WriteNewFile(text.data(), text.size()); }
  // Writes the current line (LineLength bytes of LineBuffer), the same as WriteNewFile of it.
  void WriteCurrentLine();
  // Copies the mail file from the read position up to the file offset `end` (a line
  // boundary) to the new file, exactly as reading it line by line and writing each line
  // would, and leaves the read position at `end`. For bodies already measured.
  void CopyThrough(std::int64_t end);
  std::int64_t MailFilePosition() const { return cursor_; }
  // Whether the next read would deliver a line; looks ahead without ending the stream. (The
  // file's size does not tell: a final lone CR, for one, delivers nothing.)
  bool HasMoreData();
  void MoveMailFilePosition(std::int64_t delta);

  const char* LineBuffer() const { return line_; }
  std::int32_t LineLength() const { return lineLength_; }
  std::string_view Line() const { return {line_, static_cast<std::size_t>(lineLength_)}; }
  std::int64_t BytesConsumed() const { return cursor_; }
  // False only when the current line holds no "-": every MIME delimiter begins with "--", so
  // most body lines need no boundary search. Found by the same pass that finds the line end.
  bool LineMayHoldHyphen() const { return mayHoldHyphen_; }

  // Ends the stream without a handler call (used when the run is cancelled or fails).
  void MarkEnded() { ended_ = true; }
  bool Ended() const { return ended_; }

  // Flushes and closes the new file; false (with the reason) when anything written was lost.
  bool FinishNewFile(std::string& error);
  void CloseAll();

  const std::string& FailureReason() const { return failureReason_; }
  std::int64_t NewFileBytes() const { return newFileBytes_; }
  // Whether the new file, as written so far, ends with a line end (or is empty).
  bool NewFileAtLineStart() const { return lastWritten_ == '\n'; }

 private:
  int RawByte();  // next byte of the file, or -1 at its end (or on a read error)
  bool Refill();
  void EndWith(StreamEnd why);
  void FlushOutput();
  void AppendRaw(const char* bytes, std::size_t count);
  std::int32_t ReadSlow();
  bool TakeCrAfterLineFeed();

  char line_[kLineBufferRoom] = {};
  std::int32_t lineLength_ = 0;
  std::int64_t lineStart_ = 0;  // file offset of the current line's first byte
  bool lineHeld_ = false;       // LineBuffer holds a line that can be put back
  bool mayHoldHyphen_ = true;
  std::int64_t cursor_ = 0;  // file offset of the next byte to deliver

  std::FILE* mail_ = nullptr;
  std::vector<char> in_;
  std::int64_t inStart_ = 0;  // file offset of in_[0]
  std::size_t inLength_ = 0;
  std::int64_t fileReadOffset_ = 0;  // where the next fread of mail_ reads
  bool readError_ = false;

  std::FILE* new_ = nullptr;
  std::vector<char> out_;
  std::size_t outLength_ = 0;
  std::int64_t newFileBytes_ = 0;
  char lastWritten_ = '\n';
  bool writeError_ = false;

  bool ended_ = false;
  std::string failureReason_;
  StreamEndHandler endHandler_;
};

}  // namespace vantrel
