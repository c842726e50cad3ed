/*
 * Checks how LineStream cuts a mail into lines, reports byte positions and writes the new file.
 * One table of inputs goes through three parameterised tests: line by line through files, in one
 * copied stretch, and through memory. Separate tests cover putting a line back, moving back and
 * write failures. Two more use random text from fixed seeds and compare the stream with a
 * line-by-line model or with a second stream. FinishNewFile comes before the written bytes are
 * examined.
 */
#include "line_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace vantrel {
namespace {

using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// What one pass over an input gave. Both vectors grow together, so positions[i] belongs to
// lines[i]; a piece of an over-long line has its own entry.
struct Delivered {
  std::vector<std::string> lines;
  std::vector<std::int64_t> positions;  // MailFilePosition after each line
  bool endedAtTheMailsEnd = false;
};

// Reads the whole input through a line stream, copying every line to a new file.
Delivered ReadAll(const std::string& input, std::string* newFile = nullptr) {
  ScratchDir dir;
  WriteFile(dir.Path("in"), input);
  LineStream stream;
  std::string error;
  // EXPECT and not ASSERT, because the ASSERT macros return without a value and so compile only in
  // functions returning void.
  EXPECT_TRUE(stream.OpenMailFile(dir.Path("in"), error)) << error;
  EXPECT_TRUE(stream.CreateNewFile(dir.Path("out"), error)) << error;
  Delivered d;
  while (stream.ReadMailLine() > 0) {
    d.lines.emplace_back(stream.Line());
    d.positions.push_back(stream.MailFilePosition());
    stream.WriteCurrentLine();
  }
  d.endedAtTheMailsEnd = stream.Ended() && stream.EndReason() == StreamEnd::EndOfMail;
  EXPECT_EQ(stream.ReadMailLine(), 0) << "reads after the end return 0";
  EXPECT_TRUE(stream.FinishNewFile(error)) << error;
  // Read only after FinishNewFile, since a short write may stay buffered until then.
  if (newFile) *newFile = ReadFile(dir.Path("out"));
  return d;
}

// One row of the table. A position is the sum of the line lengths so far: lines of 3, 2 and 3
// bytes give 3, 5 and 8.
struct LineCase {
  const char* name;
  std::string input;
  std::vector<std::string> lines;
  std::vector<std::int64_t> positions;
  std::string newFile;
};

class LineStreamCases : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineStreamCases, DeliversLinesPositionsAndNewFile) {
  const LineCase& c = GetParam();
  std::string written;
  const Delivered d = ReadAll(c.input, &written);
  EXPECT_EQ(d.lines, c.lines);
  EXPECT_EQ(d.positions, c.positions);
  EXPECT_TRUE(d.endedAtTheMailsEnd);
  EXPECT_EQ(written, c.newFile);
}

// Copying a measured stretch in one piece gives the same bytes as copying it line by line,
// also when the stretch is longer than the input buffer.
TEST_P(LineStreamCases, CopyThroughGivesTheSameNewFile) {
  const LineCase& c = GetParam();
  // Repeating makes small rows long: the 8 bytes of Mixed become 320000.
  for (int repeat : {1, 40000}) {
    // A final CR would pair with the next copy's first byte.
    if (repeat > 1 && !c.input.empty() && c.input.back() == '\r') continue;
    std::string input, expected;
    for (int i = 0; i < repeat; ++i) input += c.input, expected += c.newFile;
    ScratchDir dir;
    WriteFile(dir.Path("in"), "head\n" + input);
    LineStream stream;
    std::string error;
    ASSERT_TRUE(stream.OpenMailFile(dir.Path("in"), error));
    ASSERT_TRUE(stream.CreateNewFile(dir.Path("out"), error));
    // Reads "head\n" without writing it, so the copy starts at position 5 and the new file must
    // hold only what follows.
    stream.ReadMailLine();
    // The argument is an absolute end position in the mail, not a length, hence the 5 for the head
    // line.
    stream.CopyThrough(static_cast<std::int64_t>(5 + input.size()));
    EXPECT_EQ(stream.MailFilePosition(), static_cast<std::int64_t>(5 + input.size()));
    ASSERT_TRUE(stream.FinishNewFile(error));
    // Comparing to a bool keeps gtest from printing both strings, which can be many megabytes,
    // when they differ.
    EXPECT_EQ(ReadFile(dir.Path("out")) == expected, true) << c.name << " x" << repeat;
  }
}

// The mail and the new file in memory: the same lines at the same positions, and the same
// new bytes, as through files.
TEST_P(LineStreamCases, BytesInMemoryGiveWhatTheFilesGive) {
  const LineCase& c = GetParam();
  LineStream stream;
  stream.OpenMailBytes(c.input);
  // Not empty at the start, so the final comparison also fails if CreateNewBytes keeps old
  // content.
  std::string written = "left from before";
  stream.CreateNewBytes(written);
  Delivered d;
  while (stream.ReadMailLine() > 0) {
    d.lines.emplace_back(stream.Line());
    d.positions.push_back(stream.MailFilePosition());
    stream.WriteCurrentLine();
  }
  EXPECT_TRUE(stream.Ended() && stream.EndReason() == StreamEnd::EndOfMail);
  std::string error;
  EXPECT_TRUE(stream.FinishNewFile(error)) << error;
  EXPECT_EQ(d.lines, c.lines);
  EXPECT_EQ(d.positions, c.positions);
  EXPECT_EQ(written, c.newFile);
  EXPECT_EQ(stream.NewFileBytes(), static_cast<std::int64_t>(c.newFile.size()));
}

const std::string k1000(1000, 'a');
// Three different letters, so a piece cut in the wrong place shows a foreign letter.
const std::string k2500 = std::string(1000, 'b') + std::string(1000, 'c') + std::string(500, 'd');

// Followed by CR LF, the CR is character 1000 and the LF character 1001. The row still expects one
// line, since the limit of 1000 applies to the text without its line end.
const std::string k999(999, 'e');

// Only the last piece of a long line carries the line end: 2500 letters and an LF come as 1000,
// 1000 and 501 bytes, at positions 1000, 2000 and 2501. The lambda makes the row's name part of
// the test's name, so names must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    OwnLineEnds, LineStreamCases,
    ::testing::Values(
        LineCase{"CrLf",
                 "From - x\r\nab\r\n\r\n",
                 {"From - x\r\n", "ab\r\n", "\r\n"},
                 {10, 14, 16},
                 "From - x\r\nab\r\n\r\n"},
        LineCase{"LfOnly",
                 "From - x\nab\n\n",
                 {"From - x\n", "ab\n", "\n"},
                 {9, 12, 13},
                 "From - x\nab\n\n"},
        LineCase{"Mixed", "a\r\nb\nc\r\n", {"a\r\n", "b\n", "c\r\n"}, {3, 5, 8}, "a\r\nb\nc\r\n"},
        // A CR that does not stand right before the LF is an ordinary character.
        LineCase{"CrCrLf", "a\r\r\nb\n", {"a\r\r\n", "b\n"}, {4, 6}, "a\r\r\nb\n"},
        LineCase{"LoneCr", "a\rb\nc\n", {"a\rb\n", "c\n"}, {4, 6}, "a\rb\nc\n"},
        LineCase{"LfCrCr", "a\n\r\rb\n", {"a\n", "\r\rb\n"}, {2, 6}, "a\n\r\rb\n"},
        LineCase{"NoFinalLineEnd", "a\nlast", {"a\n", "last"}, {2, 6}, "a\nlast"},
        LineCase{"FinalLoneCr", "a\r\nb\r", {"a\r\n", "b\r"}, {3, 5}, "a\r\nb\r"},
        LineCase{"Exactly1000ThenCrLf",
                 k1000 + "\r\nx\n",
                 {k1000 + "\r\n", "x\n"},
                 {1002, 1004},
                 k1000 + "\r\nx\n"},
        // A piece never separates a CR from its LF.
        LineCase{"Exactly999ThenCrLf", k999 + "\r\n", {k999 + "\r\n"}, {1001}, k999 + "\r\n"},
        LineCase{
            "Line1001ThenCr", k1000 + "x\r\n", {k1000, "x\r\n"}, {1000, 1003}, k1000 + "x\r\n"},
        LineCase{"Line2500InPieces",
                 k2500 + "\n",
                 {std::string(1000, 'b'), std::string(1000, 'c'), std::string(500, 'd') + "\n"},
                 {1000, 2000, 2501},
                 k2500 + "\n"},
        LineCase{"Empty", "", {}, {}, ""}, LineCase{"OnlyCr", "\r", {"\r"}, {1}, "\r"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// Only the latest line can be put back. The first two lines have 5 bytes each, so the position
// goes 5, 10, back to 5, stays there on the second put-back, and is 10 again after rereading.
TEST(LineStream, PutBackDeliversTheSameLineAtTheSamePosition) {
  ScratchDir dir;
  WriteFile(dir.Path("in"), "one\r\ntwo\r\nthree\n");
  LineStream stream;
  std::string error;
  ASSERT_TRUE(stream.OpenMailFile(dir.Path("in"), error));
  ASSERT_EQ(stream.ReadMailLine(), 5);
  ASSERT_EQ(stream.ReadMailLine(), 5);
  EXPECT_EQ(stream.Line(), "two\r\n");
  stream.UnreadMailLine();
  EXPECT_EQ(stream.Line(), "") << "put back empties the line";
  EXPECT_EQ(stream.MailFilePosition(), 5);
  stream.UnreadMailLine();  // a second put-back has nothing to put back
  EXPECT_EQ(stream.MailFilePosition(), 5);
  ASSERT_EQ(stream.ReadMailLine(), 5);
  EXPECT_EQ(stream.Line(), "two\r\n");
  EXPECT_EQ(stream.MailFilePosition(), 10);
}

TEST(LineStream, MovingBackReadsABodyAgain) {
  ScratchDir dir;
  std::string body;
  for (int i = 0; i < 50000; ++i) body += "line " + std::to_string(i) + "\r\n";
  WriteFile(dir.Path("in"), "head\r\n" + body + "tail\r\n");
  LineStream stream;
  std::string error;
  ASSERT_TRUE(stream.OpenMailFile(dir.Path("in"), error));
  stream.ReadMailLine();
  const std::int64_t start = stream.MailFilePosition();
  while (stream.Line() != "tail\r\n") ASSERT_GT(stream.ReadMailLine(), 0);
  // The loop had to read the tail line to recognise it. Without putting it back, end would lie 6
  // bytes past the body.
  stream.UnreadMailLine();
  const std::int64_t end = stream.MailFilePosition();
  EXPECT_EQ(end - start, static_cast<std::int64_t>(body.size()));
  // The move is relative to the current position: start is 6 and end 588896, so it is -588890.
  stream.MoveMailFilePosition(start - end);  // beyond the buffer's headroom: a real seek
  EXPECT_EQ(stream.MailFilePosition(), start);
  ASSERT_GT(stream.ReadMailLine(), 0);
  EXPECT_EQ(stream.Line(), "line 0\r\n");
}

// What PassPlainLines must find from `at`, worked out line by line: the lines before the
// first one that begins with - F or f, is longer than a piece, or has no line end.
LineStream::PlainLines ExpectedPlainLines(const std::string& text, std::size_t at) {
  LineStream::PlainLines expected;
  while (at < text.size() && text[at] != '-' && text[at] != 'F') {
    const std::size_t lf = text.find('\n', at);
    // An unfinished last line is not counted and is left for ReadMailLine to deliver.
    if (lf == std::string::npos) break;
    const std::size_t length = lf - at;
    const bool crlf = length > 0 && text[lf - 1] == '\r';
    // The CR of a CR LF is not part of the text: 1000 letters with CR LF pass, 1001 letters stop
    // the scan.
    if (length - (crlf ? 1 : 0) > static_cast<std::size_t>(LineStream::kMaxPiece)) break;
    ++expected.lines;
    expected.crlfs += crlf ? 1 : 0;
    // length already includes a CR, so the 1 adds only the LF: "ab\r\n" has length 3 and counts 4
    // bytes.
    expected.bytes += static_cast<std::int64_t>(length + 1);
    at = lf + 1;
  }
  return expected;
}

// Random text of short and piece-length lines, markers at line starts, and CRs in every
// place, passed alternately by PassPlainLines and ReadMailLine: every pass stops exactly
// where the line-by-line reading says, and the copy is the text. The larger texts cross the
// input buffer's refills.
TEST(LineStream, PassingPlainLinesStopsWhereReadingLineByLineWould) {
  std::mt19937 random(7);
  const std::string firsts = "aF-f\r\n>=x";
  for (const std::size_t size : {std::size_t{20000}, std::size_t{200000}, std::size_t{9} << 20}) {
    std::string text;
    while (text.size() < size) {
      // About a quarter of the lines get 995 to 1006 characters, on both sides of the piece limit;
      // the rest get 0 to 89.
      std::size_t length = random() % 4 == 0 ? 995 + random() % 12 : random() % 90;
      std::string line(length, 'a');
      for (char& c : line) c = static_cast<char>('A' + random() % 26);
      if (length > 0 && random() % 3 == 0) line[0] = firsts[random() % firsts.size()];
      // The LF is appended below, so a CR in the last place turns the line end into CR LF.
      if (length > 0 && random() % 2 == 0) line[length - 1] = '\r';
      if (length > 2 && random() % 9 == 0) line[random() % length] = '\r';
      text += line + "\n";
    }
    text += "no line end";
    ScratchDir dir;
    WriteFile(dir.Path("in"), text);
    LineStream stream;
    std::string error;
    ASSERT_TRUE(stream.OpenMailFile(dir.Path("in"), error));
    ASSERT_TRUE(stream.CreateNewFile(dir.Path("out"), error));
    int passes = 0;
    for (;;) {
      // After a piece of an over-long line this is in the middle of that line. The model starts
      // from the same byte, so both treat the remainder as if a line began there.
      const auto at = static_cast<std::size_t>(stream.MailFilePosition());
      const LineStream::PlainLines expected = ExpectedPlainLines(text, at);
      // With true the passed lines are also copied: nothing else in the loop writes them, yet the
      // new file must equal the text.
      const LineStream::PlainLines passed = stream.PassPlainLines(true);
      ASSERT_EQ(passed.lines, expected.lines) << "from " << at << " of " << size;
      ASSERT_EQ(passed.bytes, expected.bytes) << "from " << at << " of " << size;
      ASSERT_EQ(passed.crlfs, expected.crlfs) << "from " << at << " of " << size;
      ++passes;
      // Takes the line or piece that stopped the pass, so the next pass starts further on. Once
      // "no line end" is delivered, one more round passes nothing and this read returns 0.
      if (stream.ReadMailLine() == 0) break;
      stream.WriteCurrentLine();
    }
    ASSERT_TRUE(stream.FinishNewFile(error)) << error;
    EXPECT_EQ(ReadFile(dir.Path("out")) == text, true) << size;
    EXPECT_GT(passes, 10);
  }
}

// Every way of reading and writing, in a random order over a text larger than the input
// buffer, from a file into a file and from memory into memory: the same lines, positions,
// passes and new bytes.
TEST(LineStream, MemoryAndFilesAgreeOnEveryOperation) {
  std::mt19937 random(11);
  std::string text;
  while (text.size() < (std::size_t{6} << 20)) {
    const std::size_t length = random() % 5 == 0 ? 990 + random() % 30 : random() % 80;
    std::string line(length, 'x');
    // The literal has seven characters and a closing NUL, so index 7 is valid and puts zero bytes
    // into the lines too.
    for (char& c : line) c = "aF-f\r b"[random() % 8];
    text += line + (random() % 3 == 0 ? "\r\n" : "\n");
  }
  text += "last";
  ScratchDir dir;
  WriteFile(dir.Path("in"), text);
  LineStream file;
  LineStream memory;
  std::string error;
  ASSERT_TRUE(file.OpenMailFile(dir.Path("in"), error)) << error;
  ASSERT_TRUE(file.CreateNewFile(dir.Path("out"), error)) << error;
  memory.OpenMailBytes(text);
  std::string written;
  memory.CreateNewBytes(written);
  for (int step = 0; !file.Ended(); ++step) {
    // Drawn once and applied to both streams, which keeps them in step. The position check then
    // catches a difference left by the step before.
    const unsigned op = random() % 6;
    const std::int64_t at = file.MailFilePosition();
    ASSERT_EQ(memory.MailFilePosition(), at) << "step " << step;
    switch (op) {
      case 0:
      case 1: {
        const LineStream::PlainLines a = file.PassPlainLines(op == 0);
        const LineStream::PlainLines b = memory.PassPlainLines(op == 0);
        ASSERT_EQ(a.bytes, b.bytes) << "step " << step;
        ASSERT_EQ(a.crlfs, b.crlfs) << "step " << step;
        break;
      }
      case 2:
        ASSERT_EQ(file.ReadMailLine(), memory.ReadMailLine()) << "step " << step;
        ASSERT_EQ(file.Line(), memory.Line()) << "step " << step;
        ASSERT_EQ(file.LineContinues(), memory.LineContinues()) << "step " << step;
        if (random() % 4 == 0) {
          file.UnreadMailLine();
          memory.UnreadMailLine();
        } else {
          file.WriteCurrentLine();
          memory.WriteCurrentLine();
        }
        break;
      case 3: {
        // An end up to 299999 bytes ahead, cut to the text's size near the end of the mail.
        const std::int64_t end =
            std::min<std::int64_t>(at + static_cast<std::int64_t>(random() % 300000),
                                   static_cast<std::int64_t>(text.size()));
        file.CopyThrough(end);
        memory.CopyThrough(end);
        break;
      }
      case 4:
        file.WriteAddedText("added\nline\n");
        memory.WriteAddedText("added\nline\n");
        break;
      default:
        ASSERT_EQ(file.HasMoreData(), memory.HasMoreData()) << "step " << step;
        if (at > 0 && random() % 2 == 0) {
          const std::int64_t back = -static_cast<std::int64_t>(random() % 20000);
          file.MoveMailFilePosition(back);
          memory.MoveMailFilePosition(back);
        }
        break;
    }
    // After the other operations a read compares the next line of both streams. It also takes the
    // mail forward, and a read at the end is what ends the stream and this loop.
    if (op != 2) {
      ASSERT_EQ(file.ReadMailLine(), memory.ReadMailLine()) << "step " << step;
      file.WriteCurrentLine();
      memory.WriteCurrentLine();
    }
  }
  EXPECT_TRUE(memory.Ended());
  ASSERT_TRUE(file.FinishNewFile(error)) << error;
  ASSERT_TRUE(memory.FinishNewFile(error)) << error;
  EXPECT_EQ(memory.NewFileBytes(), file.NewFileBytes());
  // Added text and stretches read again make the output differ from the input, so the two outputs
  // are compared with each other.
  EXPECT_EQ(ReadFile(dir.Path("out")) == written, true);
}

TEST(LineStream, WriteFailureEndsTheStreamAndIsReported) {
  LineStream stream;
  std::string error;
  // On Linux /dev/full opens normally but fails writes for lack of space, so creating the file
  // succeeds.
  ASSERT_TRUE(stream.CreateNewFile("/dev/full", error)) << error;
  const std::string line(4096, 'x');
  // Output is buffered, so the first write need not fail. The stream must end within 1000 lines of
  // 4097 bytes, about 4 MB.
  for (int i = 0; i < 1000 && !stream.Ended(); ++i) stream.WriteNewFile(line + "\n");
  ASSERT_TRUE(stream.Ended());
  EXPECT_EQ(stream.EndReason(), StreamEnd::WriteError);
  // The first failure stays the reason: reads after it deliver nothing and change nothing.
  EXPECT_EQ(stream.ReadMailLine(), 0);
  EXPECT_EQ(stream.EndReason(), StreamEnd::WriteError);
  // Finishing reports the earlier failure again, so a caller that checks only this result still
  // learns of it.
  EXPECT_FALSE(stream.FinishNewFile(error));
  EXPECT_FALSE(error.empty());
}

// These 15 bytes are too few to force a write before the close, so FinishNewFile is the call that
// must report the failure.
TEST(LineStream, SmallWriteFailureIsFoundAtClose) {
  LineStream stream;
  std::string error;
  ASSERT_TRUE(stream.CreateNewFile("/dev/full", error)) << error;
  stream.WriteNewFile("one short line\n");
  EXPECT_FALSE(stream.FinishNewFile(error));
  // The error must carry the system's own reason, "No space left on device".
  EXPECT_NE(error.find("space"), std::string::npos) << error;
}

}  // namespace
}  // namespace vantrel
