/*
 * Two retry loops, one around a login and one around a folder's run, that spend the waits of the
 * same Backoff. Each repeats only while the session or the result reports throttling, and ends
 * when the work ends otherwise or Backoff::Wait returns false.
 */
#include "throttled_connect.h"

namespace vantrel::imap {

namespace {

std::string SaidBy(const ImapAddress& address, const std::string& error) {
  return DisplayName(address) + ": " + error;
}

}  // namespace

ConnectOutcome ConnectThrottled(ImapSession& session, const ImapAddress& address,
                                const std::string& caFile, const Secret& secret, Backoff& backoff,
                                const std::function<void(const std::string&)>& say,
                                std::string& error) {
  for (;;) {
    if (session.Connect(address, caFile, secret, error)) return ConnectOutcome::Connected;
    const ThrottleSign sign = session.LastThrottleSign();
    // Both conditions must hold; other failures return at once and use up none of the job's waits.
    if (!session.FaultPasses() || !sign.throttled) return ConnectOutcome::Failed;
    if (!backoff.Wait(sign, SaidBy(address, error), say)) return ConnectOutcome::Throttled;
  }
}

FolderResult RunWhileThrottled(ImapSession& session, Backoff& backoff,
                               const std::function<bool(std::string&)>& reconnect,
                               const std::function<FolderResult()>& run,
                               const std::function<void(const std::string&)>& say) {
  FolderResult result = run();
  while (result.statusText == kThrottledStatus) {
    // The lock's release may have answered since; the folder's status tells it all.
    ThrottleSign sign = session.LastThrottleSign();
    sign.throttled = true;
    // Leaving the loop here or after a failed reconnect returns the last result with its throttled
    // status, so the caller can still tell.
    if (!backoff.Wait(sign, result.label, say)) break;
    session.Logout();
    std::string error;
    if (!reconnect(error)) {
      say(result.label + ": " + error);
      break;
    }
    const FolderResult before = result;
    result = run();
    if (before.messages > 0) result.bytesBefore = before.bytesBefore;
    // `before` already holds the sums of earlier attempts, so the totals carry on: 3 rewritten,
    // then 2, then 4 gives 5 and then 9.
    result.rewritten += before.rewritten;
    result.removed += before.removed;
  }
  return result;
}

}  // namespace vantrel::imap
