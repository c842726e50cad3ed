#include "base64_body_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base64_line.h"
#include "base64_test_data.h"
#include "named_rows.h"

namespace vantrel {
namespace {

// Feeds the lines to a fresh decoder, then Finish. Each line stores at most its
// MaxDecodedSize, and the whole body at most characters * 3 / 4 bytes.
std::vector<std::uint8_t> DecodeBody(const std::vector<std::string>& lines) {
  Base64BodyDecoder decoder;
  std::vector<std::uint8_t> bytes;
  std::size_t characters = 0;
  for (const std::string& line : lines) {
    characters += line.size();
    const std::size_t size = bytes.size();
    bytes.resize(size + Base64BodyDecoder::MaxDecodedSize(line.size()));
    const std::size_t stored = decoder.DecodeLine(line.data(), line.size(), bytes.data() + size);
    EXPECT_LE(stored, Base64BodyDecoder::MaxDecodedSize(line.size()));
    bytes.resize(size + stored);
  }
  std::uint8_t tail[2];
  bytes.insert(bytes.end(), tail, tail + decoder.Finish(tail));
  EXPECT_LE(bytes.size(), characters * 3 / 4);
  return bytes;
}

std::string AsText(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Splits `text` into lines of the given lengths, the last length repeated.
std::vector<std::string> SplitLines(const std::string& text, std::vector<std::size_t> lengths) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, i = 0; at < text.size(); at += lengths[i], i += i + 1 < lengths.size()) {
    lines.push_back(text.substr(at, lengths[i]));
  }
  return lines;
}

struct BodyRow {
  std::string_view name;
  std::vector<std::string> Lines;
  std::string_view Expected;
};

const BodyRow kBodyRows[] = {
    {"whole groups", {"QUJD", "QUJD"}, "ABCABC"},
    {"a group split over two lines", {"QU", "JD"}, "ABC"},
    {"leftovers across several lines", {"Q", "UJDQ", "U", "I="}, "ABCAB"},
    {"blank lines inside and at the end", {"", "QUJD", "", "QQ==", ""}, "ABCA"},
    {"blanks, tabs, CR and line ends ignored", {" QU JD\r", "\tQ\nUI=\r\n"}, "ABCAB"},
    {"other bytes ignored",
     {"Q*U.J\xE9"
      "D-"},
     "ABC"},
    {"padding ends the data", {"QQ==", "QUJD"}, "A"},
    {"padding split over lines", {"QQ=", "=QUJD"}, "A"},
    {"padding after three characters", {"QUI=QUJD"}, "AB"},
    {"padding alone", {"=", "QUJD"}, ""},
    {"unpadded end with three characters", {"QUJDQU", "I"}, "ABCAB"},
    {"unpadded end with two characters", {"QQ"}, "A"},
    {"a single character is less than a byte", {"QUJDQ"}, "ABC"},
    {"empty body", {}, ""},
};

class Base64BodyDecoderRows : public ::testing::TestWithParam<BodyRow> {};

TEST_P(Base64BodyDecoderRows, DecodesTheBodyAsOneStream) {
  const BodyRow& row = GetParam();
  EXPECT_EQ(AsText(DecodeBody(row.Lines)), row.Expected);
}

INSTANTIATE_TEST_SUITE_P(Base64BodyDecoder, Base64BodyDecoderRows, ::testing::ValuesIn(kBodyRows),
                         testing::RowName());

TEST(Base64BodyDecoder, GivesTheLineDecodersBytesForWellFormedLines) {
  std::mt19937 random(76);
  const std::string text = testing::EncodeBase64(testing::RandomBytes(random, 10000));
  Base64BodyDecoder decoder;
  for (const std::string& line : SplitLines(text, {76, 76, 72, 4, 76, 16})) {
    std::vector<std::uint8_t> expected;
    DecodeBase64Line(line.data(), static_cast<std::int32_t>(line.size()), expected);
    std::vector<std::uint8_t> out(Base64BodyDecoder::MaxDecodedSize(line.size()));
    out.resize(decoder.DecodeLine(line.data(), line.size(), out.data()));
    ASSERT_EQ(out, expected) << line;
  }
}

TEST(Base64BodyDecoder, DecodesLinesOfAnyLengthWithNoise) {
  std::mt19937 random(2045);
  for (int round = 0; round < 50; ++round) {
    const std::vector<std::uint8_t> bytes = testing::RandomBytes(random, 1 + round * 37);
    std::string text = testing::EncodeBase64(bytes);
    // Blanks, tabs and CRs sprinkled through the text, as some writers leave them.
    std::uniform_int_distribution<std::size_t> place(0, text.size());
    for (int i = 0; i < round % 7; ++i) text.insert(place(random), 1, " \t\r"[i % 3]);
    const auto lines = SplitLines(text, {76, 76, 72, 1, 0, 3, 77, 5});
    ASSERT_EQ(DecodeBody(lines), bytes) << "round " << round;

    // One character at a time gives the same bytes as whole lines.
    std::vector<std::string> single;
    for (char c : text) single.emplace_back(1, c);
    ASSERT_EQ(DecodeBody(single), bytes) << "round " << round;
  }
}

// The fast paths take thirty-two characters at a time (AVX2) and then sixteen (SSSE3); one
// character at a time never reaches them. Every byte value at every place of the first
// block of both kinds must give the same bytes both ways.
TEST(Base64BodyDecoder, EveryByteValueInABlockIsTakenAsOneAtATime) {
  const std::string alphabet = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJz";
  for (int value = 0; value < 256; ++value) {
    for (std::size_t at = 0; at < 48; ++at) {
      std::string text = alphabet;
      text[at] = static_cast<char>(value);
      std::vector<std::string> single;
      for (char c : text) single.emplace_back(1, c);
      ASSERT_EQ(DecodeBody({text}), DecodeBody(single)) << "byte " << value << " at " << at;
    }
  }
}

// Bodies reach the decoder in the read buffer's pieces, many lines and their line ends at a
// time, and the fast path passes over the line end after a line of whole groups. Lines of
// whole groups and of leftovers, every kind of line end, blank lines and padding right
// after a line end give the bytes of one character at a time, whatever the pieces.
TEST(Base64BodyDecoder, PiecesOfManyLinesGiveTheBytesOfOneCharacterAtATime) {
  std::mt19937 random(1521);
  const char* const lineEnds[] = {"\n", "\r\n", "\r\r\n", "\n\n", "\r\n\r\n"};
  for (int round = 0; round < 200; ++round) {
    const std::vector<std::uint8_t> bytes = testing::RandomBytes(random, 1 + random() % 3000);
    const std::string encoded = testing::EncodeBase64(bytes);
    std::string body;
    for (std::size_t at = 0; at < encoded.size();) {
      const std::size_t length = round % 2 == 0 ? 4 * (1 + random() % 20) : 1 + random() % 80;
      body += encoded.substr(at, length);
      body += lineEnds[random() % std::size(lineEnds)];
      at += length;
    }
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < body.size();) {
      const std::size_t length = round % 3 == 0 ? body.size() : 1 + random() % 700;
      pieces.push_back(body.substr(at, length));
      at += length;
    }
    std::vector<std::string> single;
    for (char c : body) single.emplace_back(1, c);
    ASSERT_EQ(DecodeBody(single), bytes) << "round " << round;
    ASSERT_EQ(DecodeBody(pieces), bytes) << "round " << round;
  }
}

TEST(Base64BodyDecoder, ResetStartsTheNextBody) {
  Base64BodyDecoder decoder;
  std::uint8_t out[8];
  EXPECT_EQ(decoder.DecodeLine("QUJDQ", 5, out), 3u);
  EXPECT_EQ(decoder.CarriedCharacters(), 1);
  EXPECT_EQ(decoder.DecodeLine("Q==", 3, out), 1u);
  EXPECT_TRUE(decoder.Ended());
  EXPECT_EQ(decoder.DecodeLine("QUJD", 4, out), 0u);
  decoder.Reset();
  EXPECT_FALSE(decoder.Ended());
  ASSERT_EQ(decoder.DecodeLine("QUJD", 4, out), 3u);
  EXPECT_EQ(std::string(out, out + 3), "ABC");
}

}  // namespace
}  // namespace vantrel
