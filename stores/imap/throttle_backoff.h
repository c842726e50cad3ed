// A server that throttles (too many connections, too many commands, busy for a while) is
// waited for: each refusal that says it will pass is followed by a wait that doubles, with
// jitter so that many jobs refused at once do not come back at once, within a limit for
// the whole job. Past that limit the job ends "throttled" and its engine runs it again later.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::imap {

struct ThrottleSign {
  bool throttled = false;
  // A wait the server itself asks for ("Suggested Backoff Time: 5000 milliseconds").
  std::optional<std::chrono::milliseconds> asked;
};

// Whether a refusal says the server throttles or is busy for a while: the response codes
// UNAVAILABLE, INUSE and LIMIT (RFC 5530), or words such as "too many connections", "try
// again later", "Server Unavailable", "Request is throttled". `code` is the response
// code's atom ("" where none), `said` the text after it. OVERQUOTA is a full mailbox,
// which no wait mends, whatever its words.
ThrottleSign ThrottleSignOf(std::string_view code, std::string_view said);

struct BackoffLimits {
  std::chrono::milliseconds first{1000};
  std::chrono::milliseconds longest{15000};  // no single wait is longer
  std::chrono::milliseconds total{60000};    // all the waits of a job together
};

// The waits of one job, shared by its connections.
class Backoff {
 public:
  // `random` gives numbers in [0, 1); by default a generator seeded from the system.
  explicit Backoff(BackoffLimits limits, std::function<double()> random = {});

  // The next wait after a refusal, or none where it would pass the job's limit.
  std::optional<std::chrono::milliseconds> Next(const ThrottleSign& sign);
  // How long the job has waited so far.
  std::chrono::milliseconds Waited() const;

  // Next, told on `say` and slept; false (told too) where the limit is reached. `what`
  // names the server and the refusal, as "HOST said \"...\"".
  bool Wait(const ThrottleSign& sign, const std::string& what,
            const std::function<void(const std::string&)>& say);

 private:
  BackoffLimits limits_;
  std::function<double()> random_;
  mutable std::mutex mutex_;
  int attempts_ = 0;
  std::chrono::milliseconds waited_{0};
};

// "throttled": the status of a folder or mailbox left because the server still throttled.
inline constexpr const char* kThrottledStatus = "throttled";

}  // namespace vantrel::imap
