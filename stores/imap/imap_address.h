// An IMAP mailbox as the user names it: imaps://USER@HOST[:PORT]/FOLDER, or imap:// for a
// server that is reached in plain text and then switched to TLS by STARTTLS.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::imap {

struct ImapAddress {
  bool implicitTls = true;      // imaps://; false: imap:// with STARTTLS
  std::string user;             // percent-decoded ("me%40example.org" is "me@example.org")
  std::string host;             // without the brackets of an IPv6 literal
  std::string port;             // "993" or "143" when none is given
  std::string folder;           // UTF-8, percent-decoded; "INBOX" when none is given
  bool withSubfolders = false;  // the folder ended in "/" or "/*", or was "*" (every folder)
};

// An administrator logs in for a user as USER*ADMIN (a master user, as Dovecot and others
// call it): the mailbox is USER's.
inline constexpr char kMasterUserSeparator = '*';
std::string MailboxUserOf(const std::string& login);

// True for a text that names an IMAP server rather than a file.
bool LooksLikeImapAddress(std::string_view text);

// The address, or nothing with the reason in `error`.
std::optional<ImapAddress> ParseImapAddress(std::string_view text, std::string& error);

// The address as it is shown to the user: never with a secret, since none is in it.
std::string DisplayName(const ImapAddress& address);

// %XX escapes taken away; nothing for a broken one.
std::optional<std::string> PercentDecoded(std::string_view text);

// An address as the user typed it, less a password written into it ("me:secret@host"),
// so that a refusal can quote it.
std::string WithoutPassword(std::string_view text);

}  // namespace vantrel::imap
