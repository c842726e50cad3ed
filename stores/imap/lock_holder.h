// Who holds a lock of a run, as its note says it: the host, the process and the time,
// refreshed while the run goes on. A lock whose holder is gone is taken over: at once where
// it is of this host and its process has ended, elsewhere once it is older than a run
// leaves its lock unrefreshed. The IMAP folder lock and the lock of a local mailbox alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::imap {

struct LockHolder {
  std::string host;
  std::int64_t pid = 0;
  std::int64_t time = 0;  // seconds since 1970, UTC, refreshed while the lock is held
};

// A lock not refreshed for this long is stale, whoever held it.
inline constexpr std::int64_t kLockStaleSeconds = 30 * 60;

// The note's field name: "X-Vantrel-Lock: host=...; pid=...; time=...".
inline constexpr const char* kLockField = "X-Vantrel-Lock";

std::string ThisHost();
std::int64_t NowSeconds();
// The field's value.
std::string HolderText(const LockHolder& h);
// The holder from a text that holds the field; false where it holds none.
bool ParseHolder(std::string_view text, LockHolder& h);
// "process 4242 on elsewhere, 2027-01-03 12:00", in local time.
std::string DescribedHolder(const LockHolder& h);
// Whether the process of this host is gone.
bool ProcessGone(std::int64_t pid);

}  // namespace vantrel::imap
