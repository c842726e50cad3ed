#include "line_stream.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "platform.h"

namespace vantrel {

namespace {

constexpr std::size_t kInputBlock = std::size_t{4} << 20;
// A smaller file gets a buffer of its own size, but not below this: a run over each message
// of a folder would otherwise clear megabytes for every few kilobytes it reads.
constexpr std::size_t kSmallestInputBlock = std::size_t{64} << 10;
// Bytes kept before the read position when the input buffer is refilled, so that putting
// back a line (at most 1000 characters, each perhaps behind a dropped CR) never needs a seek.
constexpr std::size_t kInputHeadroom = 8192;
constexpr std::size_t kOutputBlock = std::size_t{1} << 20;
// Runs at least this long are written without going through the output buffer.
constexpr std::size_t kDirectWrite = kOutputBlock / 4;
// The fast path must see the LF after 1000 text characters and a CR.
constexpr std::size_t kFastWindow = LineStream::kMaxPiece + 2;

// The index of the first LF of `p`, or `count` when there is none; the bytes before it are
// copied into `out` (which has room for `count` + 16 bytes) in the same pass. Eight bytes
// are tested at a time: a byte is LF when the XOR with it leaves a zero byte, and the
// lowest flagged byte of the classic zero-byte test is always exact.
std::size_t CopyUntilLineEnd(const char* p, std::size_t count, char* out) {
  std::size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
  // Sixteen bytes at a time where the processor has SSE2 (every x86-64 one).
  const __m128i lfs = _mm_set1_epi8('\n');
  for (; i + 16 <= count; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
    const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(v, lfs));
    if (hits) return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(hits)));
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    for (; i + 8 <= count; i += 8) {
      std::uint64_t v;
      std::memcpy(&v, p + i, 8);
      std::memcpy(out + i, &v, 8);
      const std::uint64_t lf = v ^ (kOnes * '\n');
      const std::uint64_t hits = (lf - kOnes) & ~lf & kHighs;
      if (hits) return i + static_cast<std::size_t>(std::countr_zero(hits)) / 8;
    }
  }
  for (; i < count; ++i) {
    if (p[i] == '\n') return i;
    out[i] = p[i];
  }
  return count;
}

#if defined(__SSE2__) || defined(_M_X64)
// Bit i is set when byte i of the 64 at `p` is an LF.
std::uint64_t LineEndMask64(const char* p) {
  const __m128i lfs = _mm_set1_epi8('\n');
  std::uint64_t mask = 0;
  for (int block = 0; block < 4; ++block) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * block));
    const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lfs)));
    mask |= static_cast<std::uint64_t>(bits) << (16 * block);
  }
  return mask;
}
#endif

// A line that can be neither a MIME delimiter nor a message separator.
bool StartsPlainLine(char first) {
  return first != '-' && first != 'F';
}

// The length of the line that begins a text whose first LF is at `lf` (`lf` == the text's
// size when it has none within reach): the line with its LF, or a piece of 1000 characters
// when the line is longer; a CR right before the LF stays with it.
std::size_t LineLengthFor(const char* p, std::size_t lf) {
  constexpr auto kPiece = static_cast<std::size_t>(LineStream::kMaxPiece);
  if (lf <= kPiece) return lf + 1;
  if (lf == kPiece + 1 && p[kPiece] == '\r') return lf + 1;
  return kPiece;
}

}  // namespace

LineStream::LineStream() : inBlock_(kInputBlock) {}

LineStream::~LineStream() {
  CloseAll();
}

bool LineStream::OpenMailFile(const std::string& path, std::string& error, bool noFollow,
                              platform::FileIdentity expected) {
  mail_ = platform::OpenRegularForReading(path, noFollow, expected, error);
  if (!mail_) return false;
  // Our own buffer does the blocking; stdio's would only copy every byte twice.
  std::setvbuf(mail_, nullptr, _IONBF, 0);
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  inBlock_ = ec ? kInputBlock
                : static_cast<std::size_t>(
                      std::clamp<std::uintmax_t>(size, kSmallestInputBlock, kInputBlock));
  in_.assign(inBlock_ + kInputHeadroom, 0);
  inData_ = in_.data();
  inStart_ = inLength_ = 0;
  fileReadOffset_ = 0;
  cursor_ = lineStart_ = 0;
  return true;
}

void LineStream::OpenMailBytes(std::string_view bytes) {
  // The whole mail is the read buffer: nothing is ever read into it, and a refill finds the
  // end of the mail.
  in_.clear();
  inData_ = bytes.data();
  inBlock_ = std::max<std::size_t>(bytes.size(), 1);
  inStart_ = 0;
  inLength_ = bytes.size();
  fileReadOffset_ = static_cast<std::int64_t>(bytes.size());
  cursor_ = lineStart_ = 0;
}

bool LineStream::CreateNewFile(const std::string& path, std::string& error, const std::string& like,
                               bool exclusive) {
  new_ = platform::CreateFileLike(path, like, exclusive, error);
  if (!new_) return false;
  newPath_ = path;
  std::setvbuf(new_, nullptr, _IONBF, 0);
  out_.assign(std::min(kOutputBlock, inBlock_), 0);
  outLength_ = 0;
  newFileBytes_ = 0;
  return true;
}

void LineStream::CreateNewBytes(std::string& out) {
  newBytes_ = &out;
  newBytes_->clear();
  // The new message is about as large as the mail, or smaller.
  newBytes_->reserve(inLength_);
  newFileBytes_ = 0;
}

void LineStream::CountNewFileOnly() {
  countOnly_ = true;
  out_.assign(kOutputBlock, 0);
  outLength_ = 0;
  newFileBytes_ = 0;
}

bool LineStream::Refill() {
  if (!mail_ || readError_) return false;
  const std::int64_t bufferEnd = inStart_ + static_cast<std::int64_t>(inLength_);
  const bool readingOn =
      inLength_ > 0 && cursor_ >= inStart_ && cursor_ <= bufferEnd && fileReadOffset_ == bufferEnd;
  // Reading on: keep some headroom before the read position for putting lines back, and a
  // body that will be read again, as long as every refill still reads a block.
  std::int64_t keepFrom = std::max(inStart_, cursor_ - static_cast<std::int64_t>(kInputHeadroom));
  const auto keepable = static_cast<std::int64_t>(in_.size() - inBlock_ / 4);
  if (keepFrom_ >= inStart_ && keepFrom_ < keepFrom && bufferEnd - keepFrom_ <= keepable)
    keepFrom = keepFrom_;
  if (readingOn && bufferEnd - keepFrom <= keepable) {
    const auto kept = static_cast<std::size_t>(bufferEnd - keepFrom);
    std::memmove(in_.data(), in_.data() + (keepFrom - inStart_), kept);
    inStart_ = keepFrom;
    inLength_ = kept;
  } else {
    inStart_ = cursor_;
    inLength_ = 0;
  }
  const std::int64_t readAt = inStart_ + static_cast<std::int64_t>(inLength_);
  if (fileReadOffset_ != readAt) {
    if (!platform::SeekTo(mail_, readAt)) {
      readError_ = true;
      failureReason_ = platform::ErrnoText(errno);
      return false;
    }
    fileReadOffset_ = readAt;
  }
  errno = 0;
  const std::size_t got = std::fread(in_.data() + inLength_, 1, in_.size() - inLength_, mail_);
  fileReadOffset_ += static_cast<std::int64_t>(got);
  inLength_ += got;
  if (got == 0) {
    if (std::ferror(mail_)) {
      readError_ = true;
      failureReason_ = platform::ErrnoText(errno);
    }
    return false;
  }
  return true;
}

int LineStream::RawByte() {
  if (cursor_ < inStart_ || cursor_ >= inStart_ + static_cast<std::int64_t>(inLength_)) {
    if (!Refill()) return -1;
  }
  return static_cast<unsigned char>(inData_[static_cast<std::size_t>(cursor_++ - inStart_)]);
}

int LineStream::PeekByte() {
  const int c = RawByte();
  if (c >= 0) --cursor_;
  return c;
}

// The line at the read position, byte by byte, for lines that reach past the buffered data.
std::int32_t LineStream::ReadSlow() {
  std::int32_t n = 0;
  for (;;) {
    const int c = RawByte();
    if (c < 0) return n;  // the file's last line, without a line end (or no line at all)
    line_[n++] = static_cast<char>(c);
    if (c == '\n') return n;
    if (n == kMaxPiece) {
      // Only its line end may follow a piece's worth of characters on the same line.
      const int next = PeekByte();
      if (next == '\n') {
        line_[n++] = static_cast<char>(RawByte());
      } else if (next == '\r') {
        const std::int64_t before = cursor_;
        RawByte();
        if (PeekByte() == '\n') {
          line_[n++] = '\r';
          line_[n++] = static_cast<char>(RawByte());
        } else {
          cursor_ = before;
        }
      }
      return n;
    }
  }
}

std::int32_t LineStream::ReadMailLine() {
  if (ended_) return 0;
  lineStart_ = cursor_;
  std::int32_t n = -1;

  // Fast path for the usual line: its line end, or a piece's worth, within the buffer.
  const std::int64_t bufferEnd = inStart_ + static_cast<std::int64_t>(inLength_);
  if (cursor_ >= inStart_ && cursor_ < bufferEnd) {
    const char* p = inData_ + (cursor_ - inStart_);
    const std::size_t window = std::min(static_cast<std::size_t>(bufferEnd - cursor_), kFastWindow);
    const std::size_t lf = CopyUntilLineEnd(p, window, line_);
    if (lf < window || window == kFastWindow) {
      const std::size_t length = LineLengthFor(p, lf);
      if (lf < window) line_[lf] = '\n';
      n = static_cast<std::int32_t>(length);
      cursor_ += static_cast<std::int64_t>(length);
    }
  }
  if (n < 0) n = ReadSlow();

  if (n == 0) {
    lineHeld_ = false;
    lineContinues_ = false;
    line_[0] = '\0';
    lineLength_ = 0;
    EndWith(readError_ ? StreamEnd::ReadError : StreamEnd::EndOfMail);
    return 0;
  }
  line_[n] = '\0';
  lineLength_ = n;
  lineHeld_ = true;
  lineContinues_ = lineStart_ == pieceEnd_;
  pieceEndBefore_ = pieceEnd_;
  pieceEnd_ = LineEndLength() == 0 ? lineStart_ + n : -1;
  if (!lineEndWritten_ && LineEndLength() > 0) addedCrLf_ = LineEndLength() == 2;
  return n;
}

void LineStream::CopyThrough(std::int64_t end) {
  while (!writeError_) {
    const std::string_view run = ReadRunThrough(end);
    if (run.empty()) return;
    if (Writing()) AppendRaw(run.data(), run.size());
  }
}

std::string_view LineStream::ReadRunThrough(std::int64_t end) {
  if (ended_) return {};
  lineHeld_ = false;
  while (cursor_ < end) {
    const std::int64_t bufferEnd = inStart_ + static_cast<std::int64_t>(inLength_);
    if (cursor_ < inStart_ || cursor_ >= bufferEnd) {
      if (!Refill()) return {};
      continue;
    }
    const char* p = inData_ + (cursor_ - inStart_);
    const auto count = static_cast<std::size_t>(std::min(bufferEnd, end) - cursor_);
    cursor_ += static_cast<std::int64_t>(count);
    return {p, count};
  }
  return {};
}

LineStream::PlainLines LineStream::PassPlainLines(bool copy) {
  PlainLines passed;
  if (ended_) return passed;
  lineHeld_ = false;
  // Set after a refill that found the buffer's tail too short: what it holds then is all
  // the file has, so a short tail without LF is the file's last line.
  bool refilled = false;
  for (;;) {
    std::int64_t bufferEnd = inStart_ + static_cast<std::int64_t>(inLength_);
    const bool shortTail = bufferEnd - cursor_ < static_cast<std::int64_t>(kFastWindow);
    if (cursor_ < inStart_ || cursor_ >= bufferEnd || (shortTail && !refilled)) {
      Refill();
      refilled = true;
      bufferEnd = inStart_ + static_cast<std::int64_t>(inLength_);
      if (cursor_ < inStart_ || cursor_ >= bufferEnd) return passed;
    }
    const bool tailIsFileEnd =
        refilled && bufferEnd - cursor_ < static_cast<std::int64_t>(kFastWindow);
    const char* const begin = inData_ + (cursor_ - inStart_);
    const char* const end = inData_ + (bufferEnd - inStart_);
    const char* p = begin;
    bool stopped = false;  // before a line for ReadMailLine
    // Counts the line from p to its LF at `lf` and moves past it; false for a line longer
    // than a piece, which is left to ReadMailLine.
    auto takeLine = [&p, &passed](const char* lf) {
      const auto length = static_cast<std::size_t>(lf - p);
      const bool crlf = length > 0 && lf[-1] == '\r';
      if (length - (crlf ? 1 : 0) > static_cast<std::size_t>(kMaxPiece)) return false;
      ++passed.lines;
      passed.crlfs += crlf ? 1 : 0;
      p = lf + 1;
      return true;
    };
#if defined(__SSE2__) || defined(_M_X64)
    // Sixty-four bytes at a time: one mask of their line ends, taken line by line.
    if (p < end && !StartsPlainLine(*p)) stopped = true;
    for (const char* q = p; !stopped && end - q >= 64; q += 64) {
      for (std::uint64_t mask = LineEndMask64(q); mask != 0; mask &= mask - 1) {
        if (!takeLine(q + std::countr_zero(mask))) {
          stopped = true;
          break;
        }
        if (p < end && !StartsPlainLine(*p)) {
          stopped = true;
          break;
        }
      }
      // A line that has gone on for more than a piece and its line end is long.
      if (q + 64 - p > static_cast<std::ptrdiff_t>(kFastWindow)) stopped = true;
    }
#endif
    while (!stopped && p < end) {
      if (!StartsPlainLine(*p)) {
        stopped = true;
        break;
      }
      const std::size_t left = static_cast<std::size_t>(end - p);
      const auto* lf = static_cast<const char*>(std::memchr(p, '\n', std::min(left, kFastWindow)));
      if (!lf) {
        stopped = left >= kFastWindow || tailIsFileEnd;  // a long line, or the file's last line
        break;
      }
      if (!takeLine(lf)) {
        stopped = true;
        break;
      }
    }
    const auto run = static_cast<std::size_t>(p - begin);
    if (copy && Writing() && run > 0) AppendRaw(begin, run);
    passed.bytes += static_cast<std::int64_t>(run);
    cursor_ += static_cast<std::int64_t>(run);
    if (stopped || writeError_ || run == 0) return passed;
    refilled = false;
  }
}

bool LineStream::HasMoreData() {
  return !ended_ && PeekByte() >= 0;
}

void LineStream::UnreadMailLine() {
  if (ended_ || !lineHeld_) return;
  lineHeld_ = false;
  cursor_ = lineStart_;
  pieceEnd_ = pieceEndBefore_;
  lineContinues_ = false;
  std::memset(line_, 0, static_cast<std::size_t>(lineLength_));
  lineLength_ = 0;
}

void LineStream::MoveMailFilePosition(std::int64_t delta) {
  if (ended_) return;
  lineHeld_ = false;
  cursor_ = std::max<std::int64_t>(0, cursor_ + delta);
}

void LineStream::EndWith(StreamEnd why) {
  if (ended_) return;
  ended_ = true;
  endReason_ = why;
}

void LineStream::FlushOutput() {
  if (outLength_ == 0) return;
  if (!new_) {
    if (countOnly_) newFileBytes_ += static_cast<std::int64_t>(outLength_);
    outLength_ = 0;
    return;
  }
  errno = 0;
  const std::size_t put = std::fwrite(out_.data(), 1, outLength_, new_);
  newFileBytes_ += static_cast<std::int64_t>(put);
  if (put != outLength_) {
    writeError_ = true;
    failureReason_ = platform::ErrnoText(errno);
    outLength_ = 0;
    EndWith(StreamEnd::WriteError);
    return;
  }
  outLength_ = 0;
}

void LineStream::AppendRaw(const char* bytes, std::size_t count) {
  if (count == 0) return;
  if (newBytes_ != nullptr) {
    // Memory needs no blocks: the bytes go where they are kept at once.
    TrackLineEnd(bytes, count);
    newBytes_->append(bytes, count);
    newFileBytes_ += static_cast<std::int64_t>(count);
    return;
  }
  if (count >= kDirectWrite && countOnly_) {
    TrackLineEnd(bytes, count);
    newFileBytes_ += static_cast<std::int64_t>(count);
    return;
  }
  if (count >= kDirectWrite && new_) {
    // A long unchanged run goes to the file straight from where it is.
    TrackLineEnd(bytes, count);
    FlushOutput();
    if (writeError_) return;
    errno = 0;
    const std::size_t put = std::fwrite(bytes, 1, count, new_);
    newFileBytes_ += static_cast<std::int64_t>(put);
    if (put != count) {
      writeError_ = true;
      failureReason_ = platform::ErrnoText(errno);
      EndWith(StreamEnd::WriteError);
    }
    return;
  }
  TrackLineEnd(bytes, count);
  AppendBuffered(bytes, count);
}

void LineStream::TrackLineEnd(const char* bytes, std::size_t count) {
  const char before = lastWritten_;
  lastWritten_ = bytes[count - 1];
  // The last line end written is what added text takes; lines end at their end, so the
  // search from the back stops at once.
  for (std::size_t i = count; i-- > 0;) {
    if (bytes[i] == '\n') {
      addedCrLf_ = i > 0 ? bytes[i - 1] == '\r' : before == '\r';
      lineEndWritten_ = true;
      break;
    }
  }
}

void LineStream::AppendBuffered(const char* bytes, std::size_t count) {
  while (count > 0) {
    if (outLength_ == out_.size()) {
      FlushOutput();
      if (writeError_) return;
    }
    const std::size_t step = std::min(count, out_.size() - outLength_);
    std::memcpy(out_.data() + outLength_, bytes, step);
    outLength_ += step;
    bytes += step;
    count -= step;
  }
}

void LineStream::WriteNewFile(const char* bytes, std::size_t count) {
  if (!Writing() || writeError_) return;
  AppendRaw(bytes, count);
}

void LineStream::WriteAddedText(std::string_view text) {
  if (!Writing() || writeError_) return;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    AppendRaw(text.data(), std::min(lf, text.size()));
    if (lf == std::string_view::npos) return;
    const std::string_view lineEnd = AddedLineEnd();
    AppendRaw(lineEnd.data(), lineEnd.size());
    text.remove_prefix(lf + 1);
  }
}

void LineStream::WriteCurrentLine() {
  if (!Writing() || writeError_) return;
  AppendRaw(line_, static_cast<std::size_t>(lineLength_));
}

bool LineStream::FinishNewFile(std::string& error) {
  if (!new_) {
    FlushOutput();
    if (writeError_) error = failureReason_;
    return !writeError_;
  }
  FlushOutput();
  // On the disk before the run says it is complete: a power cut after "End of process"
  // must not cost the new file.
  int flushErrno = 0;
  bool flushed = writeError_ || !syncAtFinish_ || platform::SyncFileToDisk(new_, flushErrno);
  if (flushed && !writeError_ && syncAtFinish_ && !platform::SyncFolderOf(newPath_, flushErrno))
    flushed = false;
  errno = 0;
  const bool closed = std::fclose(new_) == 0;
  const int closeErrno = errno;
  new_ = nullptr;
  if (!writeError_ && (!flushed || !closed)) {
    writeError_ = true;
    failureReason_ = platform::ErrnoText(!flushed ? flushErrno : closeErrno);
  }
  if (writeError_) error = failureReason_;
  return !writeError_;
}

void LineStream::CloseAll() {
  if (new_) {
    std::string ignored;
    FinishNewFile(ignored);
  }
  if (mail_) {
    std::fclose(mail_);
    mail_ = nullptr;
  }
}

}  // namespace vantrel
