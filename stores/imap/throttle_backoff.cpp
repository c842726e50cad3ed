/*
 * Reads a server's refusal into a ThrottleSign and turns a series of such signs into growing waits
 * under one budget. ThrottleSignOf keeps no state; Backoff holds the number of attempts and the
 * time waited behind its mutex, so the connections that share it draw on the same budget. Wait
 * takes its length from Next, reports it and sleeps after the lock is released, so that other
 * threads can work out their own waits meanwhile.
 */
#include "throttle_backoff.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <random>
#include <thread>

namespace vantrel::imap {

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Microsoft 365: "Request is throttled. Suggested Backoff Time: 178755 milliseconds".
std::optional<std::chrono::milliseconds> AskedWait(const std::string& lower) {
  const std::string key = "backoff time:";
  const std::size_t at = lower.find(key);
  if (at == std::string::npos) return std::nullopt;
  std::size_t p = at + key.size();
  while (p < lower.size() && lower[p] == ' ') ++p;
  std::int64_t n = 0;
  std::size_t digits = 0;
  // Twelve digits at most keep n below 10^12, so that n * 1000 further down still fits in 64 bits.
  for (; p < lower.size() && std::isdigit(static_cast<unsigned char>(lower[p])) && digits < 12;
       ++p, ++digits)
    n = n * 10 + (lower[p] - '0');
  if (digits == 0) return std::nullopt;
  while (p < lower.size() && lower[p] == ' ') ++p;
  // "milliseconds" does not match, since the comparison starts at its "m"; nor does a missing
  // unit, and both are read as milliseconds. "5 seconds" gives 5000.
  const bool seconds = lower.compare(p, 7, "seconds") == 0;
  return std::chrono::milliseconds(seconds ? n * 1000 : n);
}

}  // namespace

ThrottleSign ThrottleSignOf(std::string_view code, std::string_view said) {
  ThrottleSign sign;
  const std::string atom = Lower(code);
  if (atom == "overquota") return sign;
  const std::string text = Lower(said);
  sign.asked = AskedWait(text);
  // A wait the server asks for is enough by itself, whatever the code.
  if (atom == "unavailable" || atom == "inuse" || atom == "limit" || sign.asked) {
    sign.throttled = true;
    return sign;
  }
  // The words of Dovecot ("Maximum number of connections from user+IP exceeded"), Gmail
  // ("Too many simultaneous connections"), Microsoft 365 ("Server Unavailable. 15",
  // "Request is throttled") and servers that say little more than "try later".
  for (const char* words : {"too many", "maximum number of", "try again", "later", "temporar",
                            "throttl", "server unavailable", "server busy", "server is busy"}) {
    if (text.find(words) != std::string::npos) {
      sign.throttled = true;
      break;
    }
  }
  return sign;
}

Backoff::Backoff(BackoffLimits limits, std::function<double()> random)
    : limits_(limits), random_(std::move(random)) {
  // std::function needs a target it can copy and a mutex cannot be copied, so the engine and its
  // mutex are held by shared pointers.
  if (!random_) {
    auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
    auto mutex = std::make_shared<std::mutex>();
    random_ = [engine, mutex] {
      const std::lock_guard lock(*mutex);
      return std::uniform_real_distribution<double>(0.0, 1.0)(*engine);
    };
  }
}

std::optional<std::chrono::milliseconds> Backoff::Next(const ThrottleSign& sign) {
  const std::lock_guard lock(mutex_);
  // Doubling from the first wait up to the longest; each wait then lies between its half
  // and its whole, so that jobs refused together spread out.
  std::chrono::milliseconds base = limits_.first;
  // With the default limits the base runs 1000, 2000, 4000, 8000, then 16000 cut to 15000 below.
  // The test against the longest wait also ends the doubling early, so many attempts cannot
  // overflow it.
  for (int n = 0; n < attempts_ && base < limits_.longest; ++n) base *= 2;
  base = std::min(base, limits_.longest);
  const double part = std::clamp(random_(), 0.0, 1.0);
  // A base of 4000 with part 0.5 gives 2000 + 1000 = 3000 ms.
  std::chrono::milliseconds wait(base.count() / 2 +
                                 static_cast<std::int64_t>(part * (base.count() / 2.0)));
  // The asked wait is a floor and may exceed limits_.longest; only limits_.total can turn it down.
  if (sign.asked) wait = std::max(wait, *sign.asked);
  // A refused wait is not counted: with 50 s waited of 60, a wait of 12 s is turned down and
  // waited_ stays at 50 s.
  if (waited_ + wait > limits_.total) return std::nullopt;
  ++attempts_;
  waited_ += wait;
  return wait;
}

std::chrono::milliseconds Backoff::Waited() const {
  const std::lock_guard lock(mutex_);
  return waited_;
}

bool Backoff::Wait(const ThrottleSign& sign, const std::string& what,
                   const std::function<void(const std::string&)>& say) {
  // Next has let go of the mutex when it returns, which Waited() below relies on: it locks the
  // same mutex.
  const std::optional<std::chrono::milliseconds> wait = Next(sign);
  const auto seconds = [](std::chrono::milliseconds ms) {
    return std::to_string((ms.count() + 500) / 1000) + " s";
  };
  if (!wait) {
    say(what +
        (sign.asked && *sign.asked > limits_.total
             ? "; it asks for a wait of " + seconds(*sign.asked) +
                   ", longer than the job may wait (--throttle-wait)"
             : "; it still throttles after " + seconds(Waited()) + " of waiting") +
        ": run again later");
    return false;
  }
  say(what + "; the server throttles, trying again in " + seconds(*wait));
  std::this_thread::sleep_for(*wait);
  return true;
}

}  // namespace vantrel::imap
