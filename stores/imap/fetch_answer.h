// What the server answers to one FETCH, read once for every command that asks for messages:
// each message's attributes as plain values, so that a command only says what it asks for
// and which of the answer it keeps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mime_node.h"

struct mailimap;
struct mailimap_set;
struct mailimap_fetch_type;

namespace vantrel::imap {

struct FetchedMessage {
  std::uint32_t sequence = 0;
  std::uint32_t uid = 0;  // 0 where the answer names none
  // As IMAP writes them ("\\Seen", "$Label1"), without \Recent, which the server sets.
  std::vector<std::string> flags;
  bool deleted = false;
  std::string internalDate;  // "dd-Mon-yyyy hh:mm:ss +zzzz"
  std::uint32_t size = 0;
  bool hasStructure = false;
  MimeNode structure;
  // The body sections in the order of the answer, each by the name that asks for it
  // ("HEADER", "1.2.MIME", "1.2", "" for the whole message).
  std::vector<std::pair<std::string, std::string>> sections;
  std::uint64_t modseq = 0;         // CONDSTORE
  std::vector<std::string> labels;  // Gmail's X-GM-LABELS
};

// FETCH (UID FETCH when `byUid`) of `type` for the messages of `set`; takes `type`. False
// with the library's code in `rc`.
bool FetchMessages(mailimap* session, mailimap_set* set, bool byUid, mailimap_fetch_type* type,
                   std::vector<FetchedMessage>& messages, int& rc);

// "dd-Mon-yyyy hh:mm:ss +zzzz" names the months so.
inline constexpr const char* kImapMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// An internal date's parts, as FETCH gives it and APPEND takes it.
struct InternalDateParts {
  int day = 0, month = 0, year = 0;  // month from 1
  int hour = 0, minute = 0, second = 0;
  int zone = 0;  // as written: +0100 is 100, -0530 is -530
};
// Nothing where `text` is no "dd-Mon-yyyy hh:mm:ss +zzzz".
std::optional<InternalDateParts> ParseInternalDate(const std::string& text);

}  // namespace vantrel::imap
