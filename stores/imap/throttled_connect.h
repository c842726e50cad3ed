// The hooks of throttle_backoff.h in a run: a login the server throttles is tried again
// after a wait, and so is a folder whose commands it refused for throttling, on a new login.
#pragma once

#include <functional>
#include <string>

#include "imap_run.h"
#include "imap_session.h"
#include "throttle_backoff.h"

namespace vantrel::imap {

enum class ConnectOutcome { Connected, Throttled, Failed };

// Connect, waiting while the server refuses the connection or the login for throttling;
// Throttled where it still did when the job's waits ran out. `error` says why not.
ConnectOutcome ConnectThrottled(ImapSession& session, const ImapAddress& address,
                                const std::string& caFile, const Secret& secret, Backoff& backoff,
                                const std::function<void(const std::string&)>& say,
                                std::string& error);

// `run` once, and again (after a wait and a new login by `reconnect`) while it ends
// throttled. The counts of every attempt are kept: the folder before the first, what each
// rewrote, the folder after the last.
FolderResult RunWhileThrottled(ImapSession& session, Backoff& backoff,
                               const std::function<bool(std::string&)>& reconnect,
                               const std::function<FolderResult()>& run,
                               const std::function<void(const std::string&)>& say);

}  // namespace vantrel::imap
