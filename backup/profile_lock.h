// Whether Thunderbird has the profile of a mail folder open: its lock is held.
#pragma once

#include <optional>
#include <string>

namespace vantrel::backup {

// The profile folder that holds `mailPath`: the nearest folder above it that holds
// "prefs.js" or one of the profile's lock files; nothing when the file is in no profile.
std::optional<std::string> ProfileFolderOf(const std::string& mailPath);

// True when the profile's lock is held, with what holds it in `holder`: on Linux the "lock"
// link to "address:+PID" of a running process, and on every Unix a lock on ".parentlock";
// on Windows "parent.lock" opened without sharing.
bool ProfileInUse(const std::string& profileFolder, std::string& holder);

}  // namespace vantrel::backup
