// Where the secret for a login comes from. Never from the command line: a command of the
// user's own (its first line of output), the environment, or a prompt on the terminal.
#pragma once

#include <optional>
#include <string>

namespace vantrel::imap {

struct CredentialSources {
  std::string passwordCommand;     // --password-command CMD
  std::string oauth2TokenCommand;  // --oauth2-token-command CMD
};

struct Secret {
  bool isOauth2Token = false;
  std::string text;
  ~Secret();  // the text is wiped
};

inline constexpr const char* kPasswordVariable = "VANTREL_IMAP_PASSWORD";

// The secret for `account` (shown in the prompt), or nothing with the reason in `error`.
// A command runs through the shell as the user typed it, with nothing added to its
// arguments; it gets the account in VANTREL_IMAP_ACCOUNT.
std::optional<Secret> ObtainSecret(const CredentialSources& sources, const std::string& account,
                                   std::string& error);

}  // namespace vantrel::imap
