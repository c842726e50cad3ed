/*
 * Checks the path from a server's refusal to the time waited before the next try. ThrottleSignOf
 * reads the response code and the text into a sign, which says whether this is throttling and
 * which wait the server asked for, if it named one. Backoff takes such a sign on each call of Next
 * and gives a wait, or nothing once the total would be passed. It keeps the step and the time
 * waited between calls, so the order of calls matters, and its jitter is passed in as a function
 * to make the waits exact.
 */
#include "throttle_backoff.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace vantrel::imap {
namespace {

using std::chrono::milliseconds;

TEST(ThrottleSign, TellsThrottlingFromOtherRefusals) {
  struct Case {
    const char* code;
    const char* said;
    bool throttled;
  } cases[] = {
      {"UNAVAILABLE", "Temporary authentication failure", true},
      {"INUSE", "Mailbox is locked", true},
      {"LIMIT", "Too many open mailboxes", true},
      {"", "Maximum number of connections from user+IP exceeded (mail_max_userip_connections=10)",
       true},
      {"ALERT", "Too many simultaneous connections. (Failure)", true},
      {"", "Server Unavailable. 15", true},
      {"", "Busy - please try later", true},
      // A full mailbox is no throttling, whatever its words.
      {"OVERQUOTA", "Account exceeded command or bandwidth limits. Try again later", false},
      {"AUTHENTICATIONFAILED", "Authentication failed.", false},
      {"", "AUTHENTICATE failed.", false},
      {"TRYCREATE", "Mailbox doesn't exist: Archive", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ThrottleSignOf(c.code, c.said).throttled, c.throttled) << c.code << " " << c.said;
  }
}

TEST(ThrottleSign, TakesTheWaitTheServerAsksFor) {
  const ThrottleSign ms =
      ThrottleSignOf("", "Request is throttled. Suggested Backoff Time: 178755 milliseconds");
  EXPECT_TRUE(ms.throttled);
  ASSERT_TRUE(ms.asked);
  EXPECT_EQ(*ms.asked, milliseconds(178755));
  EXPECT_FALSE(ThrottleSignOf("UNAVAILABLE", "Server shutting down").asked);
}

TEST(Backoff, DoublesWithJitterUpToTheLongestThenStopsAtTheTotal) {
  const BackoffLimits limits{milliseconds(1000), milliseconds(4000), milliseconds(12000)};
  const ThrottleSign sign{true, std::nullopt};
  // With no jitter each wait is the half of its step; with the most, the whole step.
  Backoff least(limits, [] { return 0.0; });
  std::vector<milliseconds> waits;
  while (const auto wait = least.Next(sign)) waits.push_back(*wait);
  // The steps are 1000, 2000, then 4000 again and again, and half of each is waited. The seven
  // waits add up to 11500; an eighth of 2000 would make 13500, over the total of 12000, so Next
  // gives nothing.
  EXPECT_EQ(waits,
            (std::vector<milliseconds>{milliseconds(500), milliseconds(1000), milliseconds(2000),
                                       milliseconds(2000), milliseconds(2000), milliseconds(2000),
                                       milliseconds(2000)}));
  EXPECT_LE(least.Waited(), limits.total);

  Backoff most(limits, [] { return 0.999999; });
  waits.clear();
  while (const auto wait = most.Next(sign)) waits.push_back(*wait);
  // Waits are cut to whole milliseconds, hence 999 and not 1000. The four add up to 10996, and a
  // fifth would pass 12000.
  EXPECT_EQ(waits, (std::vector<milliseconds>{milliseconds(999), milliseconds(1999),
                                              milliseconds(3999), milliseconds(3999)}));
}

TEST(Backoff, AServersWaitLongerThanTheTotalEndsAtOnce) {
  Backoff backoff({milliseconds(1000), milliseconds(15000), milliseconds(60000)},
                  [] { return 0.5; });
  // The server's wait is taken as it is, without jitter and although it is over the longest step
  // of 15000. The next one would bring the sum to 620000, over the total of 60000.
  EXPECT_EQ(backoff.Next({true, milliseconds(20000)}), milliseconds(20000));
  EXPECT_FALSE(backoff.Next({true, milliseconds(600000)}));
  Backoff none({milliseconds(1000), milliseconds(15000), milliseconds(0)}, [] { return 0.5; });
  EXPECT_FALSE(none.Next({true, std::nullopt}));
}

}  // namespace
}  // namespace vantrel::imap
