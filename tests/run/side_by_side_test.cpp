#include "side_by_side.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace vantrel::run {
namespace {

struct Spread {
  const char* name;
  std::size_t count;
  std::size_t threads;
};

class SideBySide : public ::testing::TestWithParam<Spread> {};

// Every item is worked once, whether there are fewer threads than items, more, or none asked.
TEST_P(SideBySide, WorksEachItemOnce) {
  const Spread spread = GetParam();
  std::vector<std::atomic<int>> seen(spread.count);
  ForEachSideBySide(spread.count, spread.threads, [&](std::size_t i) { ++seen[i]; });
  for (std::size_t i = 0; i < spread.count; ++i) EXPECT_EQ(seen[i].load(), 1) << i;
}

INSTANTIATE_TEST_SUITE_P(Spreads, SideBySide,
                         ::testing::Values(Spread{"NoItems", 0, 4}, Spread{"NoThreadsAsked", 5, 0},
                                           Spread{"FewerThreads", 100, 3},
                                           Spread{"MoreThreads", 2, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// A worker may stop early (a connection that broke): the others take the rest.
TEST(SideBySide, AWorkerThatStopsLeavesItsItemsToTheOthers) {
  WorkQueue queue(50);
  std::atomic<int> worked{0};
  OnThreads(3, [&](std::size_t thread) {
    while (const std::optional<std::size_t> i = queue.Next()) {
      ++worked;
      if (thread == 0) return;
    }
  });
  EXPECT_EQ(worked.load(), 50);
}

}  // namespace
}  // namespace vantrel::run
