// One logged-in connection to an IMAP server, over the IMAP library (libetpan). Every
// command a run needs, with the server's refusal turned into a sentence; nothing here ever
// shows a secret.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "credentials.h"
#include "imap_address.h"
#include "mime_node.h"
#include "throttle_backoff.h"

struct mailimap;
struct mailimap_search_key;

namespace vantrel::imap {

struct ConnectSettings {
  std::string caFile;  // --ca-file
  CredentialSources credentials;
};

struct ProgressCounts;

struct FolderState {
  std::uint32_t uidValidity = 0;
  std::uint32_t exists = 0;
};

struct MessageSummary {
  std::uint32_t sequence = 0;
  std::uint32_t uid = 0;
  std::vector<std::string> flags;  // as IMAP writes them: "\\Seen", "$Label1"
  std::string internalDate;        // "dd-Mon-yyyy hh:mm:ss +zzzz"
  std::uint32_t size = 0;
  MimeNode structure;
};

struct AppendResult {
  bool appended = false;
  std::uint32_t uid = 0;  // with UIDPLUS
  bool overQuota = false;
  std::string error;
  std::string said;  // the server's words with its refusal
};

class ImapSession {
 public:
  ImapSession();
  ~ImapSession();
  ImapSession(const ImapSession&) = delete;
  ImapSession& operator=(const ImapSession&) = delete;

  // Connects with TLS (implicit or STARTTLS, never plain text) and logs in with `secret`:
  // an administrator's (secret.adminUser) by SASL PLAIN for the address's user.
  bool Connect(const ImapAddress& address, const std::string& caFile, const Secret& secret,
               std::string& error);

  bool HasUidPlus() const { return hasUidPlus_; }
  // The connection broke or the server stopped answering: no later command can succeed.
  bool ConnectionLost() const;
  // Which of the two it was, as a sentence: "the connection to HOST was lost".
  std::string LostText() const;
  bool HasGmailExtension() const { return hasGmail_; }
  bool HasCondstore() const { return hasCondstore_; }
  // After a failed Connect: whether the fault may pass by itself (no answer, a refused or cut
  // connection, a server busy or throttling logins), not wait for someone to mend the account
  // or the setup (the login, the certificate, a server without STARTTLS).
  bool FaultPasses() const { return faultPasses_; }
  // What the server's last answer, or a command it refused since the login, says of
  // throttling (throttle_backoff.h).
  ThrottleSign LastThrottleSign() const;

  // The folder opened read-only (EXAMINE) or for changes (SELECT).
  bool Open(const std::string& folder, bool readOnly, FolderState& state, std::string& error);
  // The folders below `folder` (with it), UTF-8 names.
  bool ListFolders(const std::string& folder, std::vector<std::string>& names, std::string& error);

  // Messages `first`..`last` (sequence numbers) of the open folder, each with its header
  // block in structure.header.
  bool FetchSummaries(std::uint32_t first, std::uint32_t last,
                      std::vector<MessageSummary>& summaries, std::string& error);
  // The raw header fields named (BODY.PEEK[HEADER.FIELDS (...)]) for each UID.
  bool FetchHeaderFields(const std::vector<std::uint32_t>& uids,
                         const std::vector<std::string>& fields,
                         std::vector<std::pair<std::uint32_t, std::string>>& out,
                         std::string& error);
  // The sections named ("HEADER", "3.HEADER", "1.2.MIME", "1.2") of one message, in one
  // command, by their names.
  bool FetchSectionTexts(std::uint32_t uid, const std::vector<std::string>& sections,
                         std::map<std::string, std::string>& out, std::string& error);
  // The first `length` bytes of a part's body (all of it for 0), without setting \Seen.
  bool FetchPartStart(std::uint32_t uid, const std::string& section, std::uint32_t length,
                      std::string& out, std::string& error);
  // The whole message as the server holds it, without setting \Seen.
  bool Download(std::uint32_t uid, std::string& out, std::string& error);

  AppendResult Append(const std::string& folder, const std::vector<std::string>& flags,
                      const std::string& internalDate, const std::string& message);
  // The size and \Deleted flag of a message by UID; no size when it is not in the folder.
  bool SizeOfUid(std::uint32_t uid, std::optional<std::uint32_t>& size, bool& deleted,
                 std::string& error);
  // UIDs of the open folder with the header field of `identity` ("Message-ID:<...>", as
  // IdentityOf writes it) and of the size `size`.
  bool FindByIdentity(const std::string& identity, std::uint32_t size,
                      std::vector<std::uint32_t>& uids, std::string& error);
  // UIDs of the open folder marked \Deleted.
  bool FindDeleted(std::vector<std::uint32_t>& uids, std::string& error);
  // With `unchangedSince` (CONDSTORE) the server leaves a message whose flags changed after
  // that MODSEQ unmarked.
  bool MarkDeleted(std::uint32_t uid, std::string& error, std::uint64_t unchangedSince = 0);
  // A message's flags as they are now ("\\Recent" left out); `present` false when the UID
  // is no longer in the folder.
  // With CONDSTORE also the message's MODSEQ (else 0).
  bool FetchFlags(std::uint32_t uid, std::vector<std::string>& flags, bool& present,
                  std::string& error, std::uint64_t* modseq = nullptr);
  bool ChangeFlags(std::uint32_t uid, const std::vector<std::string>& add,
                   const std::vector<std::string>& remove, std::string& error);
  // UIDs of the open folder with a header field `field` that holds `value` ("" for any).
  bool SearchHeader(const std::string& field, const std::string& value,
                    std::vector<std::uint32_t>& uids, std::string& error);
  // CREATE, DELETE and RENAME of a folder. A CREATE refused because the folder exists sets
  // `existed`; other refusals leave it false.
  bool CreateFolder(const std::string& folder, bool& existed, std::string& error);
  bool DeleteFolder(const std::string& folder, std::string& error);
  bool RenameFolder(const std::string& from, const std::string& to, std::string& error);
  // CLOSE of a folder opened read-only: no folder is open after it, nothing is expunged.
  void CloseReadOnly();
  bool ExpungeUid(std::uint32_t uid, std::string& error);  // UIDPLUS
  bool ExpungeAll(std::string& error);

  // Gmail (X-GM-EXT-1): a message's labels, as the server writes them, and adding them.
  bool FetchGmailLabels(std::uint32_t uid, std::vector<std::string>& labels, std::string& error);
  bool AddGmailLabels(std::uint32_t uid, const std::vector<std::string>& labels,
                      std::string& error);
  // UID MOVE to another folder.
  bool MoveTo(std::uint32_t uid, const std::string& folder, std::string& error);
  // The folder LIST marks with a special use ("Trash", "All"); `fallback` when none is.
  std::string SpecialUseFolder(const char* use, const std::string& fallback);
  void Logout();

 private:
  std::string Refusal(const char* what, int rc) const;
  // AUTHENTICATE PLAIN as secret.adminUser for `user`; `who` names the login in a refusal.
  bool AuthenticatePlainFor(const std::string& user, const Secret& secret, const std::string& who,
                            std::string& error);
  // "the login WHO at HOST was refused", with the server's words.
  std::string LoginRefused(const std::string& who) const;
  // UID SEARCH; takes `key`.
  bool Search(mailimap_search_key* key, const char* charset, std::vector<std::uint32_t>& uids,
              std::string& error);

  mailimap* session_ = nullptr;
  std::string host_;
  bool hasUidPlus_ = false;
  bool hasGmail_ = false;
  bool hasCondstore_ = false;
  bool faultPasses_ = true;
  // The last refusal of a command that said the server throttles, since the login.
  mutable ThrottleSign refusedThrottle_;
};

// A folder name in IMAP's modified UTF-7 (RFC 3501, 5.1.3) and back.
std::string FolderNameToWire(const std::string& utf8);
std::string FolderNameFromWire(const std::string& wire);

}  // namespace vantrel::imap
