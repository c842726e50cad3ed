// Where the secret for a login comes from. Never from the command line: a command of the
// user's own (its first line of output), the environment, or a prompt on the terminal.
// An administrator's secret comes only from a command or from a file that only they can
// read.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace vantrel::imap {

struct Secret;

struct CredentialSources {
  std::string passwordCommand;     // --password-command CMD
  std::string oauth2TokenCommand;  // --oauth2-token-command CMD
  // An administrator who logs in for the address's user (SASL PLAIN with that user as the
  // authorization identity); or, without adminUser, for an address USER*ADMIN.
  std::string adminUser;             // --admin-user NAME
  std::string adminPasswordFile;     // --admin-password-file FILE
  std::string adminPasswordCommand;  // --admin-password-command CMD
  // A secret obtained before the run (a saved account's, from the system's keyring): taken
  // as it is, before any other source.
  std::shared_ptr<const Secret> given = nullptr;
};

struct Secret {
  bool isOauth2Token = false;
  std::string adminUser;  // whose secret it is when not the address's user's
  std::string text;
  ~Secret();  // the text is wiped
};

// Overwrites a secret's bytes before the text lets them go.
void Wipe(std::string& text);

inline constexpr const char* kPasswordVariable = "VANTREL_IMAP_PASSWORD";

// The secret for `account` (shown in the prompt), or nothing with the reason in `error`.
// A command runs through the shell as the user typed it, with nothing added to its
// arguments; it gets the account in VANTREL_IMAP_ACCOUNT.
std::optional<Secret> ObtainSecret(const CredentialSources& sources, const std::string& account,
                                   std::string& error);

// Why `sources` cannot log in as `login` (the address's user), or "": --admin-user goes
// with the mailbox user alone, an administrator's password without it with USER*ADMIN.
std::string AdminLoginMismatch(const CredentialSources& sources, const std::string& login);

// The first line of `path`, or nothing with the reason in `error`: a regular file that the
// caller owns and that no one else may read or write (as ssh asks of a private key).
std::optional<std::string> FirstLineOfPrivateFile(const std::string& path, std::string& error);

}  // namespace vantrel::imap
