#include "imap_address.h"

#include <algorithm>
#include <cctype>

#include "journal_file.h"

namespace vantrel::imap {

namespace {

constexpr std::string_view kTlsScheme = "imaps://";
constexpr std::string_view kStartTlsScheme = "imap://";

// Only `text` is lowered, so `prefix` must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// Takes one to five digits, the length of the highest port, 65535.
bool AllDigits(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> PercentDecoded(std::string_view text) {
  return stores::PercentDecodedToken(text);
}

std::string MailboxUserOf(const std::string& login) {
  return login.substr(0, login.find(kMasterUserSeparator));
}

bool LooksLikeImapAddress(std::string_view text) {
  return StartsWithNoCase(text, kTlsScheme) || StartsWithNoCase(text, kStartTlsScheme);
}

std::optional<ImapAddress> ParseImapAddress(std::string_view text, std::string& error) {
  ImapAddress address;
  address.implicitTls = StartsWithNoCase(text, kTlsScheme);
  if (!address.implicitTls && !StartsWithNoCase(text, kStartTlsScheme)) {
    error = "an IMAP address begins with imaps:// or imap://";
    return std::nullopt;
  }
  std::string_view rest =
      text.substr(address.implicitTls ? kTlsScheme.size() : kStartTlsScheme.size());
  const std::size_t slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  std::string_view folder = slash == std::string_view::npos ? "" : rest.substr(slash + 1);

  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos || at == 0) {
    error = "the address names no user: imaps://USER@HOST/FOLDER";
    return std::nullopt;
  }
  if (authority.substr(0, at).find(':') != std::string_view::npos) {
    error =
        "a password does not belong in the address; use --password-command or "
        "VANTREL_IMAP_PASSWORD";
    return std::nullopt;
  }
  const std::optional<std::string> user = PercentDecoded(authority.substr(0, at));
  if (!user) {
    error = "the user name has a broken %-escape";
    return std::nullopt;
  }
  address.user = *user;

  std::string_view hostPort = authority.substr(at + 1);
  std::string_view port;
  if (hostPort.starts_with('[')) {
    const std::size_t close = hostPort.find(']');
    if (close == std::string_view::npos) {
      error = "the IPv6 address has no closing ]";
      return std::nullopt;
    }
    address.host = std::string(hostPort.substr(1, close - 1));
    std::string_view after = hostPort.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) {
      error = "unexpected text after the IPv6 address";
      return std::nullopt;
    }
    if (!after.empty()) port = after.substr(1);
  } else {
    const std::size_t colon = hostPort.rfind(':');
    address.host = std::string(hostPort.substr(0, colon));
    if (colon != std::string_view::npos) port = hostPort.substr(colon + 1);
  }
  if (address.host.empty()) {
    error = "the address names no server";
    return std::nullopt;
  }
  if (!port.empty() && !AllDigits(port)) {
    error = "the port must be a number";
    return std::nullopt;
  }
  address.port = !port.empty() ? std::string(port) : address.implicitTls ? "993" : "143";

  if (folder == "*") {
    folder = {};
    address.withSubfolders = true;
  } else if (folder.ends_with("/*")) {
    folder.remove_suffix(2);
    address.withSubfolders = true;
  } else if (folder.ends_with('/')) {
    folder.remove_suffix(1);
    address.withSubfolders = true;
  }
  const std::optional<std::string> decodedFolder = PercentDecoded(folder);
  if (!decodedFolder) {
    error = "the folder name has a broken %-escape";
    return std::nullopt;
  }
  address.folder = decodedFolder->empty() && !address.withSubfolders ? "INBOX" : *decodedFolder;
  return address;
}

std::string DisplayName(const ImapAddress& address) {
  const bool ipv6 = address.host.find(':') != std::string::npos;
  return std::string(address.implicitTls ? kTlsScheme : kStartTlsScheme) + address.user + '@' +
         (ipv6 ? "[" + address.host + "]" : address.host) + ':' + address.port + '/' +
         (!address.withSubfolders  ? address.folder
          : address.folder.empty() ? std::string("*")
                                   : address.folder + "/");
}

std::string WithoutPassword(std::string_view text) {
  const std::size_t scheme = text.find("://");
  if (scheme == std::string_view::npos) return std::string(text);
  const std::size_t start = scheme + 3;
  const std::size_t end = std::min(text.find('/', start), text.size());
  const std::size_t at = text.substr(0, end).rfind('@');
  if (at == std::string_view::npos || at < start) return std::string(text);
  const std::size_t colon = text.substr(0, at).find(':', start);
  if (colon == std::string_view::npos) return std::string(text);
  return std::string(text.substr(0, colon)) + std::string(text.substr(at));
}

}  // namespace vantrel::imap
