// The four busy-indicator frames as the program carries them: 64 x 64 uncompressed 8-bit
// BMPs with a 256-entry palette, a green ring round a white disc with one red quarter that
// turns clockwise from frame to frame.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "embedded_resources.h"
#include "le_bytes.h"

namespace vantrel {
namespace {

using testing::Le16;
using testing::Le32;

using Rgb = std::array<std::uint8_t, 3>;
constexpr Rgb kWhite{255, 255, 255}, kDarkGreen{0, 128, 0}, kBrightGreen{0, 255, 0},
    kRed{255, 0, 0};
constexpr int kSize = 64;

// Pixels top row first, each as its palette colour.
struct Frame {
  std::vector<Rgb> pixels;
  Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y * kSize + x)]; }
};

Frame LoadFrame(const std::string& path) {
  const auto bmp = resources::Get(path);
  Frame frame;
  EXPECT_GE(bmp.size(), 54u) << path;
  if (bmp.size() < 54) return frame;

  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(Le32(bmp, 2), bmp.size()) << "bfSize";
  const std::uint32_t pixelsAt = Le32(bmp, 10);
  EXPECT_EQ(Le32(bmp, 14), 40u) << "biSize";
  EXPECT_EQ(static_cast<std::int32_t>(Le32(bmp, 18)), kSize) << "biWidth";
  const auto height = static_cast<std::int32_t>(Le32(bmp, 22));
  EXPECT_EQ(height < 0 ? -height : height, kSize) << "biHeight";
  EXPECT_EQ(Le16(bmp, 26), 1u) << "biPlanes";
  EXPECT_EQ(Le16(bmp, 28), 8u) << "biBitCount";
  EXPECT_EQ(Le32(bmp, 30), 0u) << "biCompression";
  const std::uint32_t colours = Le32(bmp, 46) == 0 ? 256 : Le32(bmp, 46);
  EXPECT_EQ(colours, 256u) << "biClrUsed";
  EXPECT_EQ(pixelsAt, 54u + 4 * 256) << "bfOffBits";
  EXPECT_EQ(bmp.size(), pixelsAt + kSize * kSize);
  if (bmp.size() != pixelsAt + kSize * kSize || pixelsAt != 54 + 4 * 256) return frame;

  for (int y = 0; y < kSize; ++y) {
    const int row = height > 0 ? kSize - 1 - y : y;  // positive height: bottom row first
    for (int x = 0; x < kSize; ++x) {
      const std::size_t entry = 54 + 4 * std::size_t{bmp[pixelsAt + row * kSize + x]};
      frame.pixels.push_back({bmp[entry + 2], bmp[entry + 1], bmp[entry]});
    }
  }
  return frame;
}

std::string FramePath(int bitmap) {
  return "bitmaps/busy" + std::to_string(bitmap) + ".bmp";
}

TEST(BusyFrames, HaveTheColourCountsAndTheRedQuarterOfEachFrame) {
  const struct {
    int bitmap;
    int left, top, right, bottom;  // the red area's bounding box, inclusive
  } frames[] = {
      {101, 31, 3, 60, 32},   // upper right
      {102, 31, 31, 60, 60},  // lower right
      {103, 3, 31, 32, 60},   // lower left
      {104, 3, 3, 32, 32},    // upper left
  };
  for (const auto& f : frames) {
    SCOPED_TRACE(f.bitmap);
    const Frame frame = LoadFrame(FramePath(f.bitmap));
    ASSERT_EQ(frame.pixels.size(), std::size_t{kSize * kSize});
    std::map<Rgb, int> counts;
    int left = kSize, top = kSize, right = -1, bottom = -1;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const Rgb colour = frame.At(x, y);
        ++counts[colour];
        if (colour == kRed) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
      }
    }
    const std::map<Rgb, int> expected{
        {kWhite, 2830}, {kDarkGreen, 380}, {kBrightGreen, 168}, {kRed, 718}};
    EXPECT_EQ(counts, expected);
    EXPECT_EQ((std::array{left, top, right, bottom}),
              (std::array{f.left, f.top, f.right, f.bottom}));
  }
}

TEST(BusyFrames, EachFrameIsThePreviousOneTurnedAQuarterClockwise) {
  std::vector<Frame> frames;
  for (int bitmap = 101; bitmap <= 104; ++bitmap) frames.push_back(LoadFrame(FramePath(bitmap)));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Frame& before = frames[i];
    const Frame& after = frames[(i + 1) % frames.size()];  // 104 turns into 101
    ASSERT_EQ(before.pixels.size(), after.pixels.size());
    ASSERT_FALSE(before.pixels.empty());
    int differing = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        // A clockwise quarter turn carries (x, y) to (63 - y, x).
        if (after.At(kSize - 1 - y, x) != before.At(x, y)) ++differing;
      }
    }
    EXPECT_EQ(differing, 0) << "bitmap " << 101 + i;
  }
}

TEST(BusyFrames, RingsRunRoundTheWholeCircle) {
  // Along the middle row, from the left edge inwards: two dark green pixels, one bright
  // green, then the inside of the disc; the same on every side.
  const Frame frame = LoadFrame(FramePath(101));
  ASSERT_EQ(frame.pixels.size(), std::size_t{kSize * kSize});
  for (int y : {31, 32}) {
    EXPECT_EQ(frame.At(0, y), kDarkGreen);
    EXPECT_EQ(frame.At(1, y), kDarkGreen);
    EXPECT_EQ(frame.At(2, y), kBrightGreen);
    EXPECT_EQ(frame.At(3, y), kWhite);
  }
  // Neither ring has a gap. From a corner, stepping left, right, up and down: over white, one
  // never comes next to bright green (the dark ring is closed); over anything but bright green,
  // one never reaches the centre (the bright ring is closed).
  const auto reachableFromCorner = [&frame](auto passable) {
    std::vector<bool> seen(kSize * kSize);
    std::vector<std::pair<int, int>> todo{{0, 0}};
    while (!todo.empty()) {
      const auto [x, y] = todo.back();
      todo.pop_back();
      if (x < 0 || y < 0 || x >= kSize || y >= kSize || seen[y * kSize + x]) continue;
      if (!passable(frame.At(x, y))) continue;
      seen[y * kSize + x] = true;
      todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
    }
    return seen;
  };
  const std::vector<bool> outside = reachableFromCorner([](Rgb c) { return c == kWhite; });
  for (int y = 1; y < kSize - 1; ++y) {
    for (int x = 1; x < kSize - 1; ++x) {
      if (!outside[y * kSize + x]) continue;
      for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        EXPECT_NE(frame.At(x + dx, y + dy), kBrightGreen) << x << "," << y;
      }
    }
  }
  const std::vector<bool> beyondBright =
      reachableFromCorner([](Rgb c) { return c != kBrightGreen; });
  EXPECT_FALSE(beyondBright[31 * kSize + 31]);
}

}  // namespace
}  // namespace vantrel
