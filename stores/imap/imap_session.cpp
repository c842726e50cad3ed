/*
 * Drives one libetpan IMAP session to one server, from the TLS connection and login through
 * opening folders to reading, adding and removing messages. Connect has to succeed first: it
 * attaches the stream, logs in and records the server's extensions. Open then selects the folder
 * that the fetch, search, store and expunge calls work on. Fetches build a libetpan request and go
 * through FetchInto, which collects the answers for the caller to sort out. Failures return false
 * with a text that is mostly made by Refusal, which also keeps a throttling sign for
 * LastThrottleSign. Folder names are converted to and from the server's spelling at each command.
 */
#include "imap_session.h"

#include <libetpan/libetpan.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fetch_answer.h"
#include "throttle_backoff.h"
#include "tls_stream.h"

namespace vantrel::imap {

namespace {

// How long a server may take to greet (see Connect).
constexpr int kGreetingSeconds = 10;

// libetpan's lists and sets, freed when the scope ends.
struct SetHolder {
  mailimap_set* set;
  // mailimap_set_free follows the pointer it is given, so a null set must not reach it.
  ~SetHolder() {
    if (set != nullptr) mailimap_set_free(set);
  }
};

// Gives null for a text that ParseInternalDate does not take. Append then sends no date, and the
// server uses the time of arrival as the message's internal date. A result that is not null
// belongs to the caller.
mailimap_date_time* ParseDate(const std::string& text) {
  const std::optional<InternalDateParts> d = ParseInternalDate(text);
  return d ? mailimap_date_time_new(d->day, d->month, d->year, d->hour, d->minute, d->second,
                                    d->zone)
           : nullptr;
}

// The library writes the backslash of an extension flag itself, so "\Forwarded" is handed over as
// "Forwarded"; a name without a backslash becomes a keyword. The names are compared with their
// case. The strdup copies belong to the flag, which releases them with free, so a pointer into the
// std::string would not do.
mailimap_flag* NewFlag(const std::string& text) {
  if (text == "\\Answered") return mailimap_flag_new_answered();
  if (text == "\\Flagged") return mailimap_flag_new_flagged();
  if (text == "\\Deleted") return mailimap_flag_new_deleted();
  if (text == "\\Seen") return mailimap_flag_new_seen();
  if (text == "\\Draft") return mailimap_flag_new_draft();
  if (text.starts_with('\\')) return mailimap_flag_new_flag_extension(strdup(text.c_str() + 1));
  return mailimap_flag_new_flag_keyword(strdup(text.c_str()));
}

// Tries the word at each position of the text, so "quota" is found in "Over Quota". A null text
// counts as not containing it, because the session may hold no answer at all.
bool ContainsNoCase(const char* text, const char* word) {
  if (text == nullptr) return false;
  const std::size_t n = std::strlen(word);
  for (const char* p = text; *p != '\0'; ++p) {
    if (strncasecmp(p, word, n) == 0) return true;
  }
  return false;
}

// CAPABILITY; the library keeps the answer for mailimap_has_extension.
bool AskCapabilities(mailimap* session) {
  mailimap_capability_data* capabilities = nullptr;
  const int rc = mailimap_capability(session, &capabilities);
  if (capabilities != nullptr) mailimap_capability_data_free(capabilities);
  return rc == MAILIMAP_NO_ERROR;
}

// A refusal whose words say it will pass: a server busy or throttling logins.
bool SaysTemporary(const mailimap* session) {
  // The response code is passed as empty, so the server's words alone decide here. Connect and
  // AuthenticatePlainFor use the result to set faultPasses_ after a refused login.
  return session->imap_response != nullptr && ThrottleSignOf("", session->imap_response).throttled;
}

}  // namespace

// The session has no stream yet, so ConnectionLost answers true until Connect has attached one.
ImapSession::ImapSession() : session_(mailimap_new(0, nullptr)) {}

ImapSession::~ImapSession() {
  if (session_ != nullptr) mailimap_free(session_);
}

// Asks the stream for its recorded fault instead of relying on a command's return code. A session
// without a stream counts as lost too.
bool ImapSession::ConnectionLost() const {
  return session_->imap_stream == nullptr ||
         FaultOf(mailstream_get_low(session_->imap_stream)) != StreamFault::None;
}

// Tells a server that fell silent from a connection that broke. Without a stream there is no fault
// to read, and the text is that of a lost connection.
std::string ImapSession::LostText() const {
  const bool silent = session_->imap_stream != nullptr &&
                      FaultOf(mailstream_get_low(session_->imap_stream)) == StreamFault::Silent;
  return silent ? "the server " + host_ + " stopped answering"
                : "the connection to " + host_ + " was lost";
}

// The last answer is judged first, by its response code and its words. If it shows no throttling,
// the sign that Refusal kept counts instead: after a FETCH refused for throttling and a later
// command answered normally, the caller still learns of the throttling. Connect clears the kept
// sign.
ThrottleSign ImapSession::LastThrottleSign() const {
  const mailimap_response_info* info = session_->imap_response_info;
  const char* code = info != nullptr && info->rsp_atom != nullptr ? info->rsp_atom : "";
  const ThrottleSign now =
      ThrottleSignOf(code, session_->imap_response != nullptr ? session_->imap_response : "");
  return now.throttled ? now : refusedThrottle_;
}

// Builds the error text for a failed command from the session's last answer, so it must be called
// before another command replaces that answer. With `what` as "APPEND" and the answer "Mailbox is
// full" it gives: APPEND failed: the server said "Mailbox is full". Without an answer the
// library's error number stands in for the words.
std::string ImapSession::Refusal(const char* what, int rc) const {
  // Kept for the folder's end, which may come after other commands.
  if (const ThrottleSign sign = LastThrottleSign(); sign.throttled) refusedThrottle_ = sign;
  // Loss of the connection is checked before the server's words are used: after a loss,
  // imap_response may still hold the text of an earlier command, which does not explain this
  // failure.
  if (ConnectionLost() || rc == MAILIMAP_ERROR_STREAM || rc == MAILIMAP_ERROR_CONNECTION_REFUSED)
    return LostText() + " (" + what + ")";
  const std::string text = std::string(what) + " failed";
  if (session_->imap_response != nullptr && *session_->imap_response != '\0')
    return text + ": the server said \"" + session_->imap_response + "\"";
  return text + " (error " + std::to_string(rc) + ")";
}

// Works in fixed stages: plain stream, TLS, greeting, login, capabilities. With implicit TLS the
// handshake comes before the greeting, otherwise after STARTTLS; either way it precedes the first
// use of the secret. On false, `error` holds the reason and faultPasses_ tells whether the fault
// is one that may pass.
bool ImapSession::Connect(const ImapAddress& address, const std::string& caFile,
                          const Secret& secret, std::string& error) {
  // Connected again after a refusal (throttle_backoff.h): from a fresh start.
  mailimap_free(session_);
  session_ = mailimap_new(0, nullptr);
  // Starts as true, which covers a host that cannot be reached, a missing greeting and a
  // connection lost later. Stages whose failure another attempt would not change set it to false.
  faultPasses_ = true;
  refusedThrottle_ = {};
  host_ = address.host;
  mailstream_low* low = OpenPlainStream(address.host, address.port, error);
  if (low == nullptr) return false;
  const TlsSettings tls{address.host, caFile};
  // Until mailstream_new takes it over, the low stream has no other owner, so each failure before
  // that has to free it here.
  if (address.implicitTls && !StartTls(low, tls, error)) {
    mailstream_low_free(low);
    faultPasses_ = false;
    return false;
  }
  mailstream* stream = mailstream_new(low, 8192);
  if (stream == nullptr) {
    mailstream_low_free(low);
    error = "out of memory";
    return false;
  }
  // A server greets at once; one that waits is most often a TLS port waiting for a
  // handshake, which must not take the usual two minutes to tell.
  SetAnswerLimit(low, kGreetingSeconds);
  const int greeting = mailimap_connect(session_, stream);
  SetAnswerLimit(low, 0);
  // The expected greeting is the one of a session not yet logged in. A server that declares the
  // session authenticated has not checked the given user, and STARTTLS is no longer allowed in
  // that state, so this greeting is refused and marked as not passing.
  if (greeting != MAILIMAP_NO_ERROR_NON_AUTHENTICATED) {
    faultPasses_ = greeting != MAILIMAP_NO_ERROR_AUTHENTICATED;
    error =
        greeting == MAILIMAP_NO_ERROR_AUTHENTICATED
            ? "the server logged in before it was asked to; refused"
        : greeting == MAILIMAP_ERROR_DONT_ACCEPT_CONNECTION && session_->imap_response != nullptr
            ? "the server " + address.host + " refused the connection: \"" +
                  session_->imap_response + "\""
            : "no IMAP greeting from " + address.host + ":" + address.port +
                  (address.implicitTls ? "" : " (is it a TLS port? use imaps://)");
    return false;
  }
  // The port without implicit TLS must be upgraded before anything secret is sent, and there is no
  // way on without it. faultPasses_ is false throughout the upgrade and goes back to true once TLS
  // stands, so that a connection lost during the login counts as passing again.
  if (!address.implicitTls) {
    faultPasses_ = false;
    if (!AskCapabilities(session_) || !mailimap_has_extension(session_, "STARTTLS")) {
      error = "the server " + address.host +
              " offers no STARTTLS; a password is never sent in plain text";
      return false;
    }
    if (const int rc = mailimap_starttls(session_); rc != MAILIMAP_NO_ERROR) {
      error = Refusal("STARTTLS", rc);
      return false;
    }
    if (!StartTls(mailstream_get_low(session_->imap_stream), tls, error)) return false;
    faultPasses_ = true;
  }

  // `who` only words the messages: "as ann" for a plain login, "of the administrator root for ann"
  // when root logs in for ann.
  const bool asAdmin = !secret.adminUser.empty();
  const std::string who = asAdmin
                              ? "of the administrator " + secret.adminUser + " for " + address.user
                              : "as " + address.user;
  int rc;
  if (secret.isOauth2Token) {
    rc = mailimap_oauth2_authenticate(session_, address.user.c_str(), secret.text.c_str());
  } else if (asAdmin) {
    // AuthenticatePlainFor has already set `error` and faultPasses_ when it fails, so the checks
    // below must not overwrite them; they see a success code.
    if (!AuthenticatePlainFor(address.user, secret, who, error)) return false;
    rc = MAILIMAP_NO_ERROR;
  } else {
    rc = mailimap_login(session_, address.user.c_str(), secret.text.c_str());
  }
  // A lost connection is told apart from a refusal before the server's words are read.
  // faultPasses_ is still true at this point and stays so.
  if (rc != MAILIMAP_NO_ERROR && ConnectionLost()) {
    error = LostText() + " during the login " + who;
    return false;
  }
  if (rc != MAILIMAP_NO_ERROR) {
    // A refusal counts as final, as with a wrong password, unless the stream failed or the
    // server's words say that it is busy or throttling.
    faultPasses_ = rc == MAILIMAP_ERROR_STREAM || SaysTemporary(session_);
    error = LoginRefused(who);
    return false;
  }
  // The capabilities are asked again: a server may offer more once logged in.
  if (!AskCapabilities(session_)) {
    error = "the server did not tell its capabilities";
    return false;
  }
  // These read the stored answer to the last CAPABILITY, so they have to follow the second asking.
  // Append relies on hasUidPlus_ to learn the new UID, and FetchFlags asks for a modification
  // sequence only with hasCondstore_.
  hasUidPlus_ = mailimap_has_extension(session_, "UIDPLUS") != 0;
  hasGmail_ = mailimap_has_extension(session_, "X-GM-EXT-1") != 0;
  hasCondstore_ = mailimap_has_extension(session_, "CONDSTORE") != 0;
  return true;
}

// The connection is already under TLS here (Connect never logs in over plain text), so
// PLAIN sends the administrator's password as safely as LOGIN would.
bool ImapSession::AuthenticatePlainFor(const std::string& user, const Secret& secret,
                                       const std::string& who, std::string& error) {
  // Asked again under TLS: a server may offer other mechanisms there.
  if (!AskCapabilities(session_)) {
    error = Refusal("CAPABILITY", MAILIMAP_ERROR_CAPABILITY);
    return false;
  }
  // Looked up before the attempt so that the user gets advice on the other form of address instead
  // of a bare failure. What a server offers does not change on a second try, hence faultPasses_ is
  // false.
  if (mailimap_has_authentication(session_, "PLAIN") == 0) {
    faultPasses_ = false;
    error = "the server " + host_ +
            " offers no AUTH=PLAIN, through which an administrator logs in for a user; "
            "where it takes master-user logins, give the address as USER*ADMIN@HOST";
    return false;
  }
  // The library points to the text of the last answer (in a buffer of its own); let go of,
  // so that a refusal the client's SASL library made without asking the server is told
  // as such.
  session_->imap_response = nullptr;
  // RFC 4616: the authorization identity is the user whose mailbox it is, the
  // authentication identity the administrator, whose password it is. The library's
  // "login" is the former, its "auth_name" the latter.
  const int rc =
      mailimap_authenticate(session_, "PLAIN", host_.c_str(), nullptr, nullptr, user.c_str(),
                            secret.adminUser.c_str(), secret.text.c_str(), nullptr);
  // Three failures are told apart, in this order: the stream was lost; no answer came, because
  // imap_response is still the null set above, so the local SASL library gave up by itself; or the
  // server refused. Only for a refusal do the server's words decide whether the fault passes.
  if (rc == MAILIMAP_NO_ERROR) return true;
  if (ConnectionLost()) {
    error = LostText() + " during the login " + who;
  } else if (session_->imap_response == nullptr) {
    faultPasses_ = false;
    error = "the login " + who +
            " could not be made: the SASL library offers no PLAIN "
            "mechanism (on Debian it comes with libsasl2-modules)";
  } else {
    faultPasses_ = SaysTemporary(session_);
    error = LoginRefused(who);
  }
  return false;
}

// Quotes the last answer if there is one, as in: the login as ann at HOST was refused: "Invalid
// credentials". An empty or missing answer leaves the sentence without a quotation.
std::string ImapSession::LoginRefused(const std::string& who) const {
  return "the login " + who + " at " + host_ + " was refused" +
         (session_->imap_response != nullptr && *session_->imap_response != '\0'
              ? std::string(": \"") + session_->imap_response + "\""
              : std::string());
}

// EXAMINE opens the folder so that the server permits no changes to it, SELECT opens it for
// writing. The calls that follow work on the folder opened last. `state` is filled only on
// success.
bool ImapSession::Open(const std::string& folder, bool readOnly, FolderState& state,
                       std::string& error) {
  const std::string wire = FolderNameToWire(folder);
  const int rc =
      readOnly ? mailimap_examine(session_, wire.c_str()) : mailimap_select(session_, wire.c_str());
  if (rc != MAILIMAP_NO_ERROR && (ConnectionLost() || rc == MAILIMAP_ERROR_STREAM)) {
    error = LostText() + " while the folder \"" + folder + "\" was being opened";
    return false;
  }
  if (rc != MAILIMAP_NO_ERROR) {
    error =
        "the folder \"" + folder + "\" cannot be opened" +
        (session_->imap_response != nullptr ? std::string(": \"") + session_->imap_response + "\""
                                            : std::string());
    return false;
  }
  // A valid UIDVALIDITY is never 0 in IMAP, so 0 can stand for a server that did not give one.
  const mailimap_selection_info* info = session_->imap_selection_info;
  state.uidValidity = info != nullptr ? info->sel_uidvalidity : 0;
  state.exists = info != nullptr ? info->sel_exists : 0;
  return true;
}

// Adds to `names` without clearing it. An empty `folder` takes each folder that can be opened;
// otherwise it takes the folder itself and those below it.
bool ImapSession::ListFolders(const std::string& folder, std::vector<std::string>& names,
                              std::string& error) {
  clist* result = nullptr;
  const std::string pattern = FolderNameToWire(folder) + (folder.empty() ? "*" : "*");
  if (const int rc = mailimap_list(session_, "", pattern.c_str(), &result);
      rc != MAILIMAP_NO_ERROR) {
    error = Refusal("LIST", rc);
    return false;
  }
  for (clistiter* it = clist_begin(result); it != nullptr; it = clist_next(it)) {
    const auto* box = static_cast<mailimap_mailbox_list*>(clist_content(it));
    bool selectable = true;
    // A \Noselect name is only a level in the hierarchy and cannot be opened, so it is left out.
    if (box->mb_flag != nullptr && box->mb_flag->mbf_type == MAILIMAP_MBX_LIST_FLAGS_SFLAG)
      selectable = box->mb_flag->mbf_sflag != MAILIMAP_MBX_LIST_SFLAG_NOSELECT;
    const std::string name = FolderNameFromWire(box->mb_name);
    const std::string prefix = folder + std::string(1, box->mb_delimiter ? box->mb_delimiter : '/');
    // The pattern is a plain prefix and brings too much: "Work*" also matches "Workshop". With the
    // delimiter "/" only "Work" itself and names starting with "Work/" stay. The delimiter is the
    // server's own, or "/" where it names none.
    if (selectable && (folder.empty() || name == folder || name.starts_with(prefix)))
      names.push_back(name);
  }
  mailimap_list_result_free(result);
  return true;
}

namespace {

// Each attribute belongs to the list once it is added and is released with it.
mailimap_fetch_type* NewFetchOf(std::initializer_list<mailimap_fetch_att*> atts) {
  mailimap_fetch_type* type = mailimap_fetch_type_new_fetch_att_list_empty();
  for (mailimap_fetch_att* att : atts) mailimap_fetch_type_new_fetch_att_list_add(type, att);
  return type;
}

// What tells whether a message is there, and marked: its UID, flags and size.
mailimap_fetch_type* NewUidStateFetch() {
  return NewFetchOf({mailimap_fetch_att_new_uid(), mailimap_fetch_att_new_flags(),
                     mailimap_fetch_att_new_rfc822_size()});
}

}  // namespace

// The common path of the fetches. It takes over `set` and frees it whether the fetch succeeds or
// not, so callers can build one in the call and must not free it. `byUid` says whether the numbers
// in the set are UIDs or sequence numbers, and `what` names the action in the error text.
bool ImapSession::FetchInto(mailimap_set* set, bool byUid, mailimap_fetch_type* type,
                            const char* what, std::vector<FetchedMessage>& messages,
                            std::string& error) {
  SetHolder holder{set};
  int rc;
  if (FetchMessages(session_, set, byUid, type, messages, rc)) return true;
  error = Refusal(what, rc);
  return false;
}

// Goes by sequence numbers, which shift when messages are expunged, so each summary also carries
// the UID for later calls. The header is fetched with PEEK, which leaves \Seen as it was.
// Summaries are added to those already in the vector.
bool ImapSession::FetchSummaries(std::uint32_t first, std::uint32_t last,
                                 std::vector<MessageSummary>& summaries, std::string& error) {
  std::vector<FetchedMessage> fetched;
  if (!FetchInto(
          mailimap_set_new_interval(first, last), false,
          NewFetchOf({mailimap_fetch_att_new_uid(), mailimap_fetch_att_new_flags(),
                      mailimap_fetch_att_new_internaldate(), mailimap_fetch_att_new_rfc822_size(),
                      mailimap_fetch_att_new_bodystructure(),
                      mailimap_fetch_att_new_body_peek_section(mailimap_section_new_header())}),
          "reading the messages' structure", fetched, error))
    return false;
  for (FetchedMessage& message : fetched) {
    MessageSummary summary;
    summary.sequence = message.sequence;
    summary.uid = message.uid;
    summary.flags = std::move(message.flags);
    summary.internalDate = std::move(message.internalDate);
    summary.size = message.size;
    summary.structure = std::move(message.structure);
    // Set after the structure has been moved in, since that assignment would replace the header as
    // well. The header is the one body section asked for; a message that came without it gets an
    // empty text.
    summary.structure.header =
        message.sections.empty() ? std::string() : std::move(message.sections.back().second);
    summaries.push_back(std::move(summary));
  }
  return true;
}

namespace {

// The body sections of an answer, each with its message's UID.
void SectionsByUid(std::vector<FetchedMessage>& fetched,
                   std::vector<std::pair<std::uint32_t, std::string>>& out) {
  // Messages without a section are passed over, such as a FETCH the server sends unasked to report
  // changed flags. The texts are moved out, so `fetched` is of no further use for them.
  for (FetchedMessage& message : fetched) {
    if (!message.sections.empty())
      out.emplace_back(message.uid, std::move(message.sections.back().second));
  }
}

}  // namespace

// Fetches the named fields of many messages in one command. A UID that is no longer in the folder
// causes no error and simply has no entry in `out`, so callers match by UID and not by position.
bool ImapSession::FetchHeaderFields(const std::vector<std::uint32_t>& uids,
                                    const std::vector<std::string>& fields,
                                    std::vector<std::pair<std::uint32_t, std::string>>& out,
                                    std::string& error) {
  // An empty set of messages cannot be written as an IMAP command, so no request is sent.
  if (uids.empty()) return true;
  mailimap_set* set = mailimap_set_new_empty();
  for (std::uint32_t uid : uids) mailimap_set_add_single(set, uid);
  clist* names = clist_new();
  // The library frees the field names together with the section, so each needs a copy of its own
  // from strdup.
  for (const std::string& field : fields) clist_append(names, strdup(field.c_str()));
  mailimap_section* section = mailimap_section_new_header_fields(mailimap_header_list_new(names));
  std::vector<FetchedMessage> fetched;
  // The UID is not requested by name, because the answer to a UID FETCH carries it anyway.
  if (!FetchInto(
          set, true,
          mailimap_fetch_type_new_fetch_att(mailimap_fetch_att_new_body_peek_section(section)),
          "reading header fields", fetched, error))
    return false;
  SectionsByUid(fetched, out);
  return true;
}

namespace {

// Splits a dotted part number: for "1.2", strtoul stops at the dot and gives 1, `pos` moves to 2,
// the next round gives 2, and the missing second dot ends the loop. An empty text gives an empty
// list. The numbers come from malloc because the library releases them with free.
clist* PartNumbers(const std::string& dotted) {
  clist* numbers = clist_new();
  for (std::size_t pos = 0; pos < dotted.size();) {
    const std::size_t dot = dotted.find('.', pos);
    auto* n = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t)));
    *n = static_cast<uint32_t>(std::strtoul(dotted.c_str() + pos, nullptr, 10));
    clist_append(numbers, n);
    pos = dot == std::string::npos ? dotted.size() : dot + 1;
  }
  return numbers;
}

// "HEADER", "3.HEADER", "1.2.MIME" or "1.2" as the library's section.
mailimap_section* SectionOf(const std::string& name) {
  // The message's own header has no part number and no leading dot, so it is matched whole before
  // the suffixes are tried.
  if (name == "HEADER") return mailimap_section_new_header();
  for (const char* suffix : {".HEADER", ".MIME"}) {
    if (!name.ends_with(suffix)) continue;
    // The suffix is cut off with its dot: "1.2.MIME" loses five characters and leaves "1.2",
    // "3.HEADER" loses seven and leaves "3".
    mailimap_section_part* part =
        mailimap_section_part_new(PartNumbers(name.substr(0, name.size() - std::strlen(suffix))));
    return std::strcmp(suffix, ".MIME") == 0 ? mailimap_section_new_part_mime(part)
                                             : mailimap_section_new_part_header(part);
  }
  return mailimap_section_new_part(mailimap_section_part_new(PartNumbers(name)));
}

}  // namespace

// Asks for all the sections of one message in a single command. A section that the server does not
// return gets no entry in `out`, and an entry already there under the same name is replaced.
bool ImapSession::FetchSectionTexts(std::uint32_t uid, const std::vector<std::string>& sections,
                                    std::map<std::string, std::string>& out, std::string& error) {
  if (sections.empty()) return true;
  mailimap_fetch_type* type = mailimap_fetch_type_new_fetch_att_list_empty();
  for (const std::string& name : sections) {
    mailimap_fetch_type_new_fetch_att_list_add(
        type, mailimap_fetch_att_new_body_peek_section(SectionOf(name)));
  }
  std::vector<FetchedMessage> fetched;
  if (!FetchInto(mailimap_set_new_single(uid), true, type, "reading part headers", fetched, error))
    return false;
  for (FetchedMessage& message : fetched) {
    for (auto& [name, text] : message.sections) out[name] = std::move(text);
  }
  return true;
}

// Reads the first `length` bytes of a part, or the whole part when `length` is 0: 4096 asks for
// bytes 0 to 4095, and a shorter part gives what it has. The bytes are still in the part's
// transfer encoding. A message that is gone gives an empty `out` and true, unlike in Download.
bool ImapSession::FetchPartStart(std::uint32_t uid, const std::string& sectionNumber,
                                 std::uint32_t length, std::string& out, std::string& error) {
  mailimap_section* section = SectionOf(sectionNumber);
  mailimap_fetch_att* att =
      length == 0 ? mailimap_fetch_att_new_body_peek_section(section)
                  : mailimap_fetch_att_new_body_peek_section_partial(section, 0, length);
  std::vector<FetchedMessage> fetched;
  if (!FetchInto(mailimap_set_new_single(uid), true, mailimap_fetch_type_new_fetch_att(att),
                 "reading a part", fetched, error))
    return false;
  std::vector<std::pair<std::uint32_t, std::string>> got;
  SectionsByUid(fetched, got);
  out = got.empty() ? std::string() : std::move(got.front().second);
  return true;
}

// A section without a specification means the entire message, header and body. PEEK keeps the
// download from setting \Seen.
bool ImapSession::Download(std::uint32_t uid, std::string& out, std::string& error) {
  std::vector<FetchedMessage> fetched;
  if (!FetchInto(mailimap_set_new_single(uid), true,
                 mailimap_fetch_type_new_fetch_att(
                     mailimap_fetch_att_new_body_peek_section(mailimap_section_new(nullptr))),
                 "the download", fetched, error))
    return false;
  std::vector<std::pair<std::uint32_t, std::string>> got;
  SectionsByUid(fetched, got);
  // The server answers a UID that does not exist with success and no data, so the absence has to
  // be turned into an error here.
  if (got.empty()) {
    error = "message UID " + std::to_string(uid) + " is no longer in the folder";
    return false;
  }
  out = std::move(got.front().second);
  return true;
}

AppendResult ImapSession::Append(const std::string& folder, const std::vector<std::string>& flags,
                                 const std::string& internalDate, const std::string& message) {
  AppendResult result;
  mailimap_flag_list* flagList = mailimap_flag_list_new_empty();
  for (const std::string& flag : flags) {
    // A client may not set \Recent, and \Deleted would expose the new message to the next expunge.
    if (flag != "\\Recent" && flag != "\\Deleted") mailimap_flag_list_add(flagList, NewFlag(flag));
  }
  mailimap_date_time* date = ParseDate(internalDate);
  const std::string wire = FolderNameToWire(folder);
  int rc;
  // With UIDPLUS the server can name the new message's UID in its answer; `uid` stays 0 if it does
  // not. Without the extension the message has to be looked up afterwards, for instance through
  // FindByIdentity.
  if (hasUidPlus_) {
    uint32_t validity = 0;
    uint32_t uid = 0;
    rc = mailimap_uidplus_append(session_, wire.c_str(), flagList, date, message.data(),
                                 message.size(), &validity, &uid);
    result.uid = uid;
  } else {
    rc = mailimap_append(session_, wire.c_str(), flagList, date, message.data(), message.size());
  }
  mailimap_flag_list_free(flagList);
  if (date != nullptr) mailimap_date_time_free(date);
  result.appended = rc == MAILIMAP_NO_ERROR;
  if (!result.appended) {
    // RFC 5530's response code, or the words of a server that does not send it.
    const mailimap_response_info* info = session_->imap_response_info;
    const bool overQuotaCode = info != nullptr && info->rsp_atom != nullptr &&
                               strcasecmp(info->rsp_atom, "OVERQUOTA") == 0;
    // The words are searched for "quota" only while the connection stands, since after a loss they
    // may belong to an earlier command.
    result.overQuota =
        !ConnectionLost() && (overQuotaCode || ContainsNoCase(session_->imap_response, "quota"));
    result.error = Refusal("APPEND", rc);
    if (session_->imap_response != nullptr) result.said = session_->imap_response;
  }
  return result;
}

// `identity` is a header field and its value joined by a colon, split at the first one, so the
// value may contain further colons. A text without a colon finds nothing and is no error.
bool ImapSession::FindByIdentity(const std::string& identity, std::uint32_t size,
                                 std::vector<std::uint32_t>& uids, std::string& error) {
  const std::size_t colon = identity.find(':');
  if (colon == std::string::npos) return true;
  const std::string field = identity.substr(0, colon);
  const std::string value = identity.substr(colon + 1);
  clist* keys = clist_new();
  clist_append(keys, mailimap_search_key_new_header(strdup(field.c_str()), strdup(value.c_str())));
  // LARGER and SMALLER are both strict, so an exact size needs one below and one above: 5000
  // becomes LARGER 4999 and SMALLER 5001. The size narrows the header match, which by itself
  // accepts any value containing the text.
  clist_append(keys, mailimap_search_key_new_larger(size > 0 ? size - 1 : 0));
  clist_append(keys, mailimap_search_key_new_smaller(size + 1));
  mailimap_search_key* key = mailimap_search_key_new_multiple(keys);
  return Search(key, "UTF-8", uids, error);
}

// Takes over `key` and frees it on success and failure alike. The UIDs found are added to `uids`,
// which is not cleared. A null `charset` leaves the CHARSET argument out of the command.
bool ImapSession::Search(mailimap_search_key* key, const char* charset,
                         std::vector<std::uint32_t>& uids, std::string& error) {
  clist* found = nullptr;
  const int rc = mailimap_uid_search(session_, charset, key, &found);
  mailimap_search_key_free(key);
  if (rc != MAILIMAP_NO_ERROR) {
    error = Refusal("SEARCH", rc);
    return false;
  }
  for (clistiter* it = clist_begin(found); it != nullptr; it = clist_next(it))
    uids.push_back(*static_cast<uint32_t*>(clist_content(it)));
  mailimap_search_result_free(found);
  return true;
}

// A true return with an empty `size` means that the folder no longer holds the message; false
// means that the question itself failed.
bool ImapSession::SizeOfUid(std::uint32_t uid, std::optional<std::uint32_t>& size, bool& deleted,
                            std::string& error) {
  std::vector<FetchedMessage> fetched;
  if (!FetchInto(mailimap_set_new_single(uid), true, NewUidStateFetch(), "reading a message's size",
                 fetched, error))
    return false;
  size.reset();
  deleted = false;
  for (const FetchedMessage& m : fetched) {
    if (m.uid != uid) continue;
    size = m.size;
    deleted = m.deleted;
  }
  return true;
}

// The end 0 is libetpan's way to write "*", so the range is the whole folder. It goes by sequence
// numbers, and the request therefore names the UID, which the answer would otherwise not include.
bool ImapSession::FindDeleted(std::vector<std::uint32_t>& uids, std::string& error) {
  std::vector<FetchedMessage> fetched;
  if (!FetchInto(mailimap_set_new_interval(1, 0), false, NewUidStateFetch(), "reading flags",
                 fetched, error))
    return false;
  for (const FetchedMessage& m : fetched) {
    if (m.deleted) uids.push_back(m.uid);
  }
  return true;
}

bool ImapSession::FolderSize(std::uint32_t& messages, std::uint64_t& bytes, std::string& error) {
  messages = 0;
  bytes = 0;
  // "1:*" of an empty folder is no set of messages: servers refuse it.
  const mailimap_selection_info* info = session_->imap_selection_info;
  if (info != nullptr && info->sel_exists == 0) return true;
  std::vector<FetchedMessage> fetched;
  if (!FetchInto(mailimap_set_new_interval(1, 0), false, NewUidStateFetch(),
                 "reading the messages' sizes", fetched, error))
    return false;
  messages = static_cast<std::uint32_t>(fetched.size());
  // Messages marked \Deleted count as well until they are expunged. The sum is 64 bits wide
  // because a few large messages can exceed the 32 bits of a single size.
  for (const FetchedMessage& m : fetched) bytes += m.size;
  return true;
}

bool ImapSession::MarkDeleted(std::uint32_t uid, std::string& error, std::uint64_t unchangedSince) {
  SetHolder set{mailimap_set_new_single(uid)};
  mailimap_flag_list* flags = mailimap_flag_list_new_empty();
  mailimap_flag_list_add(flags, mailimap_flag_new_deleted());
  // The store takes over the flag list, so freeing the store below releases both.
  mailimap_store_att_flags* store = mailimap_store_att_flags_new_add_flags_silent(flags);
  // The library writes no blank between the UID and "(UNCHANGEDSINCE", which servers refuse:
  // the command, of numbers only, is written here.
  const std::string conditional = "UID STORE " + std::to_string(uid) + " (UNCHANGEDSINCE " +
                                  std::to_string(unchangedSince) + ") +FLAGS.SILENT (\\Deleted)";
  // `unchangedSince` is a modification sequence as FetchFlags reports it. The value 0 stands for
  // none and goes straight to the plain STORE.
  int rc = unchangedSince != 0 ? mailimap_custom_command(session_, conditional.c_str())
                               : mailimap_uid_store(session_, set.set, store);
  // A server that refuses the command's form still takes the plain one.
  if (unchangedSince != 0 && rc != MAILIMAP_NO_ERROR && rc != MAILIMAP_ERROR_STREAM)
    rc = mailimap_uid_store(session_, set.set, store);
  mailimap_store_att_flags_free(store);
  if (rc != MAILIMAP_NO_ERROR) {
    error = Refusal("marking the original deleted", rc);
    return false;
  }
  return true;
}

// `present` separates a message that is gone from one without flags, since both leave `flags`
// empty and return true. `modseq` may be null; it is set to 0 when the server has no CONDSTORE or
// the message is gone, and MarkDeleted takes that 0 as no condition.
bool ImapSession::FetchFlags(std::uint32_t uid, std::vector<std::string>& flags, bool& present,
                             std::string& error, std::uint64_t* modseq) {
  const bool withModseq = modseq != nullptr && hasCondstore_;
  if (modseq != nullptr) *modseq = 0;
  mailimap_fetch_type* type =
      NewFetchOf({mailimap_fetch_att_new_uid(), mailimap_fetch_att_new_flags()});
  if (withModseq) mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_modseq());
  std::vector<FetchedMessage> fetched;
  if (!FetchInto(mailimap_set_new_single(uid), true, type, "reading a message's flags", fetched,
                 error))
    return false;
  flags.clear();
  present = false;
  for (FetchedMessage& m : fetched) {
    // An unsolicited FETCH of another message may come in the same answer.
    if (m.uid != uid) continue;
    present = true;
    flags = std::move(m.flags);
    if (withModseq) *modseq = m.modseq;
  }
  return true;
}

// Sends up to two commands, additions first, so a flag named in both lists ends up removed. An
// empty list sends nothing. If the removal fails, the additions have already taken effect.
bool ImapSession::ChangeFlags(std::uint32_t uid, const std::vector<std::string>& add,
                              const std::vector<std::string>& remove, std::string& error) {
  for (const bool adding : {true, false}) {
    const std::vector<std::string>& which = adding ? add : remove;
    if (which.empty()) continue;
    SetHolder set{mailimap_set_new_single(uid)};
    mailimap_flag_list* flags = mailimap_flag_list_new_empty();
    for (const std::string& flag : which) mailimap_flag_list_add(flags, NewFlag(flag));
    mailimap_store_att_flags* store = adding
                                          ? mailimap_store_att_flags_new_add_flags_silent(flags)
                                          : mailimap_store_att_flags_new_remove_flags_silent(flags);
    const int rc = mailimap_uid_store(session_, set.set, store);
    mailimap_store_att_flags_free(store);
    if (rc != MAILIMAP_NO_ERROR) {
      error = Refusal("carrying flags to the new message", rc);
      return false;
    }
  }
  return true;
}

// An IMAP header search matches any value that contains the text, so the result can hold more
// messages than those with exactly this value.
bool ImapSession::SearchHeader(const std::string& field, const std::string& value,
                               std::vector<std::uint32_t>& uids, std::string& error) {
  return Search(mailimap_search_key_new_header(strdup(field.c_str()), strdup(value.c_str())),
                nullptr, uids, error);
}

// Has three outcomes: true for a new folder, false with `existed` for a name already taken, and
// false without it for any other failure. `error` is filled in both false cases, so callers look
// at `existed` before they report it.
bool ImapSession::CreateFolder(const std::string& folder, bool& existed, std::string& error) {
  existed = false;
  const std::string wire = FolderNameToWire(folder);
  const int rc = mailimap_create(session_, wire.c_str());
  if (rc == MAILIMAP_NO_ERROR) return true;
  error = Refusal("CREATE", rc);
  if (rc == MAILIMAP_ERROR_STREAM) return false;
  // [ALREADYEXISTS] (RFC 5530) where the server gives it, else whether LIST finds the name.
  if (ContainsNoCase(session_->imap_response, "exists")) {
    existed = true;
    return false;
  }
  clist* result = nullptr;
  if (mailimap_list(session_, "", wire.c_str(), &result) == MAILIMAP_NO_ERROR) {
    existed = clist_count(result) > 0;
    mailimap_list_result_free(result);
  }
  return false;
}

bool ImapSession::DeleteFolder(const std::string& folder, std::string& error) {
  const std::string wire = FolderNameToWire(folder);
  if (const int rc = mailimap_delete(session_, wire.c_str()); rc != MAILIMAP_NO_ERROR) {
    error = Refusal("DELETE", rc);
    return false;
  }
  return true;
}

bool ImapSession::RenameFolder(const std::string& from, const std::string& to, std::string& error) {
  const std::string wireFrom = FolderNameToWire(from);
  const std::string wireTo = FolderNameToWire(to);
  if (const int rc = mailimap_rename(session_, wireFrom.c_str(), wireTo.c_str());
      rc != MAILIMAP_NO_ERROR) {
    error = Refusal("RENAME", rc);
    return false;
  }
  return true;
}

// To be used after Open with `readOnly`: CLOSE on a folder opened for writing would also remove
// its messages marked \Deleted without a word. The result is ignored, as nothing depends on it.
void ImapSession::CloseReadOnly() {
  mailimap_close(session_);
}

// Removes the message only if it carries \Deleted, so MarkDeleted comes first. Other marked
// messages stay, which plain EXPUNGE cannot promise. The command belongs to the UIDPLUS extension.
bool ImapSession::ExpungeUid(std::uint32_t uid, std::string& error) {
  SetHolder set{mailimap_set_new_single(uid)};
  if (const int rc = mailimap_uid_expunge(session_, set.set); rc != MAILIMAP_NO_ERROR) {
    error = Refusal("UID EXPUNGE", rc);
    return false;
  }
  return true;
}

// Removes every message marked \Deleted in the open folder, including those another client marked.
// FindDeleted shows beforehand which ones these are.
bool ImapSession::ExpungeAll(std::string& error) {
  if (const int rc = mailimap_expunge(session_); rc != MAILIMAP_NO_ERROR) {
    error = Refusal("EXPUNGE", rc);
    return false;
  }
  return true;
}

// Labels exist only where the server has X-GM-EXT-1. They are added to `labels`, which is not
// cleared.
bool ImapSession::FetchGmailLabels(std::uint32_t uid, std::vector<std::string>& labels,
                                   std::string& error) {
  std::vector<FetchedMessage> fetched;
  if (!FetchInto(mailimap_set_new_single(uid), true,
                 mailimap_fetch_type_new_fetch_att(mailimap_fetch_att_new_xgmlabels()),
                 "reading the labels", fetched, error))
    return false;
  for (FetchedMessage& m : fetched) {
    for (std::string& label : m.labels) labels.push_back(std::move(label));
  }
  return true;
}

bool ImapSession::AddGmailLabels(std::uint32_t uid, const std::vector<std::string>& labels,
                                 std::string& error) {
  if (labels.empty()) return true;
  SetHolder set{mailimap_set_new_single(uid)};
  mailimap_msg_att_xgmlabels* list = mailimap_msg_att_xgmlabels_new_empty();
  for (const std::string& label : labels)
    mailimap_msg_att_xgmlabels_add(list, strdup(label.c_str()));
  // The two ones ask for adding and for silence: the message keeps the labels it has, and the
  // server does not send the new list back.
  const int rc = mailimap_uid_store_xgmlabels(session_, set.set, 1, 1, list);
  mailimap_msg_att_xgmlabels_free(list);
  if (rc != MAILIMAP_NO_ERROR) {
    error = Refusal("labelling the new message", rc);
    return false;
  }
  return true;
}

// The server copies and removes the message in one command, so no separate mark or expunge is
// needed. Afterwards `uid` no longer names a message in the open folder.
bool ImapSession::MoveTo(std::uint32_t uid, const std::string& folder, std::string& error) {
  SetHolder set{mailimap_set_new_single(uid)};
  const std::string wire = FolderNameToWire(folder);
  if (const int rc = mailimap_uid_move(session_, set.set, wire.c_str()); rc != MAILIMAP_NO_ERROR) {
    error = Refusal(("moving the original to " + folder).c_str(), rc);
    return false;
  }
  return true;
}

// Goes through all folders and compares their extension attributes with `use`, regardless of case.
// If several folders carry the attribute, the last one listed is taken. `fallback` is returned
// when none does and also when LIST fails, so the caller gets no sign of an error.
std::string ImapSession::SpecialUseFolder(const char* use, const std::string& fallback) {
  clist* result = nullptr;
  if (mailimap_list(session_, "", "*", &result) != MAILIMAP_NO_ERROR) return fallback;
  std::string found = fallback;
  for (clistiter* it = clist_begin(result); it != nullptr; it = clist_next(it)) {
    const auto* box = static_cast<mailimap_mailbox_list*>(clist_content(it));
    if (box->mb_flag == nullptr || box->mb_flag->mbf_oflags == nullptr) continue;
    for (clistiter* f = clist_begin(box->mb_flag->mbf_oflags); f != nullptr; f = clist_next(f)) {
      const auto* flag = static_cast<mailimap_mbx_list_oflag*>(clist_content(f));
      if (flag->of_flag_ext != nullptr && strcasecmp(flag->of_flag_ext, use) == 0)
        found = FolderNameFromWire(box->mb_name);
    }
  }
  mailimap_list_result_free(result);
  return found;
}

// A lost connection cannot carry the command, so it is skipped there. The session itself is not
// freed here but in the destructor or by the next Connect.
void ImapSession::Logout() {
  if (session_ != nullptr && !ConnectionLost()) mailimap_logout(session_);
}

}  // namespace vantrel::imap
