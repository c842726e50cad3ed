// The line stream: the only way the engine reads the mail file and writes the new file.
//
// Lines are delivered as they stand in the mail file, line end included: a line is
// complete after its LF (a CR right before the LF belongs to the line end), or as a piece
// of 1000 characters of a longer line; a piece never separates a CR from the LF after it.
// What follows a piece is no line of its own (LineContinues).
// Any other CR is an ordinary character. The last line of the file is delivered whether or
// not it ends with a line end; the read after it finds no more data, returns 0 and ends the
// stream.
//
// The mail is read from a file, or from bytes in memory where they lie (a message downloaded
// from a server); the new file goes to a file, or is appended to a string in memory (bytes a
// server's store takes as they are). Whichever they are, the bytes delivered and written are
// the same.
//
// Positions are byte offsets of the mail file, 64-bit. Lines are written as they were read,
// so the new file keeps the mail file's own line ends; text the program adds itself goes
// through WriteAddedText, which gives each of its LFs the line end of the line written
// before it. Both directions are buffered in large blocks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform.h"

namespace vantrel {

enum class StreamEnd { EndOfMail, ReadError, WriteError };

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
  // The mail file must be a regular file; `noFollow` and `expected` as for
  // platform::OpenRegularForReading.
  bool OpenMailFile(const std::string& path, std::string& error, bool noFollow = false,
                    platform::FileIdentity expected = {});
  // The mail is `bytes`, read where they lie; they must outlast the stream's reading.
  void OpenMailBytes(std::string_view bytes);
  // The new file is no more open to others than the file `like` (see platform::CreateFileLike).
  bool CreateNewFile(const std::string& path, std::string& error, const std::string& like = "",
                     bool exclusive = false);
  // Instead of a new file: everything the run writes is appended to `out`, emptied first,
  // which must outlast the stream's writing.
  void CreateNewBytes(std::string& out);
  // Instead of a new file: everything the run would write is only counted (NewFileBytes),
  // with its line ends followed as in writing, so that the count is the new file's size.
  void CountNewFileOnly();

  // Reads the next line, the current line; returns the count of characters stored, or 0 when
  // this read found no more data (the stream then ends) or the stream had already ended.
  std::int32_t ReadMailLine();
  // Makes the next read deliver the current line again and empties the current line.
  void UnreadMailLine();
  // Writes bytes as they are: lines and header blocks taken from the mail file.
  void WriteNewFile(const char* bytes, std::size_t count);
  void WriteNewFile(std::string_view text) { WriteNewFile(text.data(), text.size()); }
  // Writes text the program adds: each LF becomes the line end (LF or CR LF) of the last
  // line written before it (of the mail file's first line while nothing has been written).
  void WriteAddedText(std::string_view text);
  // The line end WriteAddedText gives an LF now.
  std::string_view AddedLineEnd() const { return addedCrLf_ ? "\r\n" : "\n"; }
  // Writes the current line.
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

  // Complete lines that PassPlainLines went over.
  struct PlainLines {
    std::int64_t lines = 0;
    std::int64_t bytes = 0;  // as stored, line ends included
    std::int64_t crlfs = 0;  // lines that end in CR LF
  };
  // Goes over the lines from the read position, a line start, that can be neither a MIME
  // delimiter nor a message separator (they begin with neither "-" nor "F" or "f"), as
  // reading them one by one with ReadMailLine would, and copies them to the new file with
  // `copy`. Stops before the first other line, a line longer than a piece, or a last line
  // without line end, which are left to ReadMailLine. Bodies are made of such lines, so
  // this is how they are copied, skipped and measured: straight from the read buffer.
  PlainLines PassPlainLines(bool copy);

  // The mail file's bytes from the read position towards the file offset `end`, as much of
  // them as the read buffer holds in one piece, handed out where they lie; the read position
  // moves past them. Empty at `end` or at the end of the mail, without ending the run. For
  // bodies already measured, whose lines are only looked at once; the view lasts until the
  // next read.
  std::string_view ReadRunThrough(std::int64_t end);

  // A body measured now will be read again from `offset`: refills keep it in the buffer
  // while it fits, so that it is read from the file only once.
  void KeepForReadingAgain(std::int64_t offset) { keepFrom_ = offset; }
  void StopKeeping() { keepFrom_ = -1; }

  std::string_view Line() const { return {line_, static_cast<std::size_t>(lineLength_)}; }
  // The current line is the rest of a longer line, read right after a piece of it: it goes on
  // where that piece stopped, so it begins no line of the mail (no delimiter, no separator,
  // no header field).
  bool LineContinues() const { return lineContinues_; }
  // The current line's line end: 2 for CR LF, 1 for LF, 0 for a piece or a last line without.
  std::int32_t LineEndLength() const { return LineEndLengthOf(Line()); }
  // The current line without its line end.
  std::string_view LineText() const {
    return Line().substr(0, static_cast<std::size_t>(lineLength_ - LineEndLength()));
  }
  // An empty line: nothing but its line end.
  bool IsEmptyLine() const { return lineLength_ > 0 && lineLength_ == LineEndLength(); }
  // The line's size as sizes are shown: its characters with the LF, without the CR of a CR LF.
  std::int64_t LineShownSize() const { return lineLength_ - (LineEndLength() == 2 ? 1 : 0); }
  static std::int32_t LineEndLengthOf(std::string_view line) {
    const std::size_t n = line.size();
    if (n == 0 || line[n - 1] != '\n') return 0;
    return n >= 2 && line[n - 2] == '\r' ? 2 : 1;
  }

  // Ends the stream without a handler call (used when the run is cancelled or fails).
  void MarkEnded() { ended_ = true; }
  bool Ended() const { return ended_; }
  // Why the stream ended (EndOfMail while it has not).
  StreamEnd EndReason() const { return endReason_; }

  // Flushes and closes the new file; false (with the reason) when anything written was lost.
  bool FinishNewFile(std::string& error);
  // Whether FinishNewFile also has the system write the new file and its folder to the disk
  // (the default); a front end that does so itself for the new files it keeps turns it off.
  void SyncToDiskAtFinish(bool sync) { syncAtFinish_ = sync; }
  void CloseAll();

  const std::string& FailureReason() const { return failureReason_; }
  std::int64_t NewFileBytes() const { return newFileBytes_; }
  // Whether the new file, as written so far, ends with a line end (or is empty).
  bool NewFileAtLineStart() const { return lastWritten_ == '\n'; }

 private:
  int RawByte();   // next byte of the file, or -1 at its end (or on a read error)
  int PeekByte();  // the byte RawByte would give next, without taking it
  bool Refill();
  void EndWith(StreamEnd why);
  void FlushOutput();
  void AppendRaw(const char* bytes, std::size_t count);
  void TrackLineEnd(const char* bytes, std::size_t count);
  void AppendBuffered(const char* bytes, std::size_t count);
  std::int32_t ReadSlow();
  bool Writing() const { return new_ != nullptr || newBytes_ != nullptr || countOnly_; }

  char line_[kLineBufferRoom] = {};
  std::int32_t lineLength_ = 0;
  std::int64_t lineStart_ = 0;  // file offset of the current line's first byte
  bool lineHeld_ = false;       // line_ holds a line that can be put back
  bool lineContinues_ = false;  // see LineContinues
  // Where the last piece read stopped (-1 after a line with its line end), and what it was
  // before the current line was read, for putting that line back.
  std::int64_t pieceEnd_ = -1;
  std::int64_t pieceEndBefore_ = -1;
  std::int64_t cursor_ = 0;  // file offset of the next byte to deliver

  std::FILE* mail_ = nullptr;
  std::vector<char> in_;
  const char* inData_ = nullptr;  // the read buffer: in_, or the mail's bytes in memory
  std::size_t inBlock_;           // what a refill reads at the most (see OpenMailFile)
  std::int64_t inStart_ = 0;      // file offset of inData_[0]
  std::size_t inLength_ = 0;
  std::int64_t fileReadOffset_ = 0;  // where the next fread of mail_ reads
  std::int64_t keepFrom_ = -1;       // see KeepForReadingAgain
  bool readError_ = false;

  std::FILE* new_ = nullptr;
  std::string* newBytes_ = nullptr;  // see CreateNewBytes
  std::string newPath_;
  std::vector<char> out_;
  std::size_t outLength_ = 0;
  std::int64_t newFileBytes_ = 0;
  bool countOnly_ = false;  // see CountNewFileOnly
  char lastWritten_ = '\n';
  bool addedCrLf_ = true;        // the line end of the last line written
  bool lineEndWritten_ = false;  // whether any line end has been written yet
  bool writeError_ = false;
  bool syncAtFinish_ = true;

  bool ended_ = false;
  std::string failureReason_;
  StreamEnd endReason_ = StreamEnd::EndOfMail;
};

}  // namespace vantrel
