/*
 * Checks the decoding of single base64 lines, where only whole groups of four characters count and
 * nothing carries over to a next call. A table of rows fixes the edge cases: padding, line feeds,
 * short or negative counts and bytes outside the alphabet. Two further tests cover appending to a
 * filled vector and round trips through the test encoder.
 */
#include "base64_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base64_test_data.h"
#include "named_rows.h"

namespace vantrel {
namespace {

struct LineRow {
  std::string_view name;
  std::string_view Text;
  std::int32_t Count;  // -1: the whole text
  std::string_view Expected;
};

// The vector starts empty, so the returned count must equal its size.
std::string Decoded(std::string_view text, std::int32_t count) {
  std::vector<std::uint8_t> out;
  const std::int32_t produced = DecodeBase64Line(text.data(), count, out);
  EXPECT_EQ(produced, static_cast<std::int32_t>(out.size()));
  return std::string(out.begin(), out.end());
}

using namespace std::string_view_literals;

// In "Q!JD" the values are 16, 128, 9 and 3: 16*4 + 128/16 = 72 is H, 128*16 + 9/4 = 2050 is 2 mod
// 256, and 9*64 + 3 = 579 is 67, C. The literal is split before the C because \x02C would be read
// as one escape. The row with zero bytes needs sv, as a plain literal would end at the first zero.
const LineRow kLineRows[] = {
    {"three bytes", "QUJD", -1, "ABC"},
    {"padding one", "QUI=", -1, "AB"},
    {"padding two", "QQ==", -1, "A"},
    {"no whole group", "QQ", -1, ""},
    {"empty", "", -1, ""},
    {"rest after the last group ignored", "QUJDRA", -1, "ABC"},
    {"count shorter than the text", "QUJDQUJD", 4, "ABC"},
    {"negative count", "QUJD", -5, ""},
    {"padding stops the whole text", "QQ==QUJD", -1, "A"},
    {"line feed inside a group", "QU\nJQUJD", -1, "A"},
    {"line feed at a group start", "QUJD\nQUJ", -1, "ABC"},
    {"lowest and highest values", "AAAA////", -1, "\x00\x00\x00\xFF\xFF\xFF"sv},
    // A byte outside the alphabet enters the sums with 128, and each byte is taken mod 256.
    {"outside the alphabet counts 128", "Q!JD", -1,
     "H\x02"
     "C"},
    {"CR counts 128 too", "QUJ\r", -1, "AB\xC0"},
    {"blank as the second value", "Q JD", -1,
     "H\x02"
     "C"},
};

class DecodeBase64LineRows : public ::testing::TestWithParam<LineRow> {};

TEST_P(DecodeBase64LineRows, DecodesWholeGroupsUpToTheFirstStop) {
  const LineRow& row = GetParam();
  // Only -1 is replaced by the text's length; another negative count such as -5 reaches the
  // decoder unchanged.
  const std::int32_t count =
      row.Count == -1 ? static_cast<std::int32_t>(row.Text.size()) : row.Count;
  EXPECT_EQ(Decoded(row.Text, count), row.Expected);
}

INSTANTIATE_TEST_SUITE_P(DecodeBase64Line, DecodeBase64LineRows, ::testing::ValuesIn(kLineRows),
                         testing::RowName());

TEST(DecodeBase64Line, AppendsToWhatTheVectorHolds) {
  std::vector<std::uint8_t> out{'x'};
  // The result counts the 3 bytes added, not the 4 then held.
  EXPECT_EQ(DecodeBase64Line("QUJD", 4, out), 3);
  EXPECT_EQ(std::string(out.begin(), out.end()), "xABC");
}

TEST(DecodeBase64Line, RoundTripsRandomBytesOfEveryLength) {
  std::mt19937 random(20040112);
  // Successive lengths go through all remainders of division by three, so texts with no, one and
  // two padding characters all occur.
  for (int length = 0; length <= 200; ++length) {
    const std::vector<std::uint8_t> bytes = testing::RandomBytes(random, length);
    const std::string text = testing::EncodeBase64(bytes);
    std::vector<std::uint8_t> out;
    DecodeBase64Line(text.data(), static_cast<std::int32_t>(text.size()), out);
    ASSERT_EQ(out, bytes) << "length " << length;
  }
}

}  // namespace
}  // namespace vantrel
