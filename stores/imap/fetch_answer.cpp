/*
 * Runs an IMAP FETCH through libetpan and turns the answer into plain FetchedMessage values.
 * FetchMessages walks the library's nested lists, messages outside and items inside, and passes
 * each item by its kind to ReadStatic, ReadFlags or ReadExtension, which fill the same
 * FetchedMessage. They copy what they keep, because the library's list is freed at the end.
 * ParseInternalDate reads back the date text that FormatDate writes, so the two must keep the same
 * layout and month names.
 */
#include "fetch_answer.h"

#include <libetpan/libetpan.h>

#include <cstdio>
#include <cstring>

#include "bodystructure.h"

namespace vantrel::imap {

namespace {

std::string FormatDate(const mailimap_date_time* d) {
  // The month is used as an index into the table of names below, so one outside 1 to 12 gives an
  // empty text, as a missing date does.
  if (d == nullptr || d->dt_month < 1 || d->dt_month > 12) return {};
  // Sign and digits are printed apart so that there are always four digits: -330 becomes "-0330"
  // and 130 becomes "+0130".
  const int zone = d->dt_zone < 0 ? -d->dt_zone : d->dt_zone;
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%s-%04d %02d:%02d:%02d %c%04d", d->dt_day,
                kImapMonths[d->dt_month - 1], d->dt_year, d->dt_hour, d->dt_min, d->dt_sec,
                d->dt_zone < 0 ? '-' : '+', zone);
  return text;
}

std::string FlagText(const mailimap_flag* flag) {
  switch (flag->fl_type) {
    case MAILIMAP_FLAG_ANSWERED:
      return "\\Answered";
    case MAILIMAP_FLAG_FLAGGED:
      return "\\Flagged";
    case MAILIMAP_FLAG_DELETED:
      return "\\Deleted";
    case MAILIMAP_FLAG_SEEN:
      return "\\Seen";
    case MAILIMAP_FLAG_DRAFT:
      return "\\Draft";
    case MAILIMAP_FLAG_KEYWORD:
      // A keyword stands as the server named it. An extension flag gets a backslash in front,
      // which marks it off from a keyword of the same name.
      return flag->fl_data.fl_keyword;
    case MAILIMAP_FLAG_EXTENSION:
      return std::string("\\") + flag->fl_data.fl_extension;
  }
  return {};
}

// The name a command asks for a section by, of a section the server answered.
std::string NameOf(const mailimap_section* section) {
  // An answer without a section specification is the whole message, BODY[], whose name is the
  // empty text.
  if (section == nullptr || section->sec_spec == nullptr) return {};
  const mailimap_section_spec* spec = section->sec_spec;
  if (spec->sec_type == MAILIMAP_SECTION_SPEC_SECTION_MSGTEXT) {
    return spec->sec_data.sec_msgtext != nullptr &&
                   spec->sec_data.sec_msgtext->sec_type == MAILIMAP_SECTION_MSGTEXT_HEADER
               ? "HEADER"
               : "";
  }
  std::string name;
  // The part numbers are joined with dots: 2 and 1 give "2.1", and a MIME or HEADER suffix makes
  // that "2.1.MIME" or "2.1.HEADER".
  for (clistiter* it = clist_begin(spec->sec_data.sec_part->sec_id); it != nullptr;
       it = clist_next(it)) {
    if (!name.empty()) name += '.';
    name += std::to_string(*static_cast<uint32_t*>(clist_content(it)));
  }
  if (spec->sec_text == nullptr) return name;
  if (spec->sec_text->sec_type == MAILIMAP_SECTION_TEXT_MIME) return name + ".MIME";
  return spec->sec_text->sec_msgtext != nullptr &&
                 spec->sec_text->sec_msgtext->sec_type == MAILIMAP_SECTION_MSGTEXT_HEADER
             ? name + ".HEADER"
             : name;
}

void ReadStatic(const mailimap_msg_att_static* value, FetchedMessage& out) {
  // The type says which member of the union att_data is filled; reading another would misread its
  // bytes. Types not listed are passed over.
  switch (value->att_type) {
    case MAILIMAP_MSG_ATT_UID:
      out.uid = value->att_data.att_uid;
      break;
    case MAILIMAP_MSG_ATT_INTERNALDATE:
      out.internalDate = FormatDate(value->att_data.att_internal_date);
      break;
    case MAILIMAP_MSG_ATT_RFC822_SIZE:
      out.size = value->att_data.att_rfc822_size;
      break;
    case MAILIMAP_MSG_ATT_BODYSTRUCTURE:
      out.structure = MimeNodeOf(value->att_data.att_bodystructure);
      // Kept apart from the tree itself, so that a message fetched without its structure can be
      // told from one whose structure was read.
      out.hasStructure = true;
      break;
    case MAILIMAP_MSG_ATT_BODY_SECTION: {
      const mailimap_msg_att_body_section* body = value->att_data.att_body_section;
      std::string bytes;
      // The length comes from the answer, since a section may hold zero bytes. A section answered
      // without text is still listed, with empty bytes.
      if (body->sec_body_part != nullptr) bytes.assign(body->sec_body_part, body->sec_length);
      out.sections.emplace_back(NameOf(body->sec_section), std::move(bytes));
      break;
    }
    default:
      break;
  }
}

void ReadFlags(const clist* flags, FetchedMessage& out) {
  for (clistiter* f = flags != nullptr ? clist_begin(flags) : nullptr; f != nullptr;
       f = clist_next(f)) {
    const auto* fetched = static_cast<mailimap_flag_fetch*>(clist_content(f));
    // \Recent comes as a fetch type of its own, without a flag object, and is left out.
    if (fetched->fl_type != MAILIMAP_FLAG_FETCH_OTHER || fetched->fl_flag == nullptr) continue;
    out.flags.push_back(FlagText(fetched->fl_flag));
    // A deleted message is marked here in addition to having "\Deleted" in its list of flags.
    if (fetched->fl_flag->fl_type == MAILIMAP_FLAG_DELETED) out.deleted = true;
  }
}

void ReadExtension(const mailimap_extension_data* data, FetchedMessage& out) {
  // An extension is recognised by the address of its library object. The data may be cast only
  // after that check, and for CONDSTORE only once the type is known as well.
  if (data->ext_extension == &mailimap_extension_condstore &&
      data->ext_type == MAILIMAP_CONDSTORE_TYPE_FETCH_DATA) {
    out.modseq =
        static_cast<const mailimap_condstore_fetch_mod_resp*>(data->ext_data)->cs_modseq_value;
  } else if (data->ext_extension == &mailimap_extension_xgmlabels) {
    const auto* found = static_cast<const mailimap_msg_att_xgmlabels*>(data->ext_data);
    for (clistiter* l = clist_begin(found->att_labels); l != nullptr; l = clist_next(l))
      out.labels.emplace_back(static_cast<char*>(clist_content(l)));
  }
}

}  // namespace

std::optional<InternalDateParts> ParseInternalDate(const std::string& text) {
  InternalDateParts parts;
  char month[4] = {};
  char sign = '+';
  // All eight fields must be read. The sign is taken as a character of its own, so the zone is
  // read as bare digits: "01-Feb-2024 10:00:00 -0330" gives '-' and 330, and below month 2 and
  // zone -330.
  if (std::sscanf(text.c_str(), "%d-%3s-%d %d:%d:%d %c%d", &parts.day, month, &parts.year,
                  &parts.hour, &parts.minute, &parts.second, &sign, &parts.zone) != 8)
    return std::nullopt;
  for (int m = 0; m < 12; ++m) {
    // The comparison is exact, so a month in other letter case matches none and the date does not
    // read.
    if (std::strcmp(month, kImapMonths[m]) != 0) continue;
    parts.month = m + 1;
    if (sign == '-') parts.zone = -parts.zone;
    return parts;
  }
  return std::nullopt;
}

bool FetchMessages(mailimap* session, mailimap_set* set, bool byUid, mailimap_fetch_type* type,
                   std::vector<FetchedMessage>& messages, int& rc) {
  clist* list = nullptr;
  // `byUid` decides whether the numbers in `set` are UIDs or sequence numbers. The answer carries
  // the sequence number in both cases.
  rc = byUid ? mailimap_uid_fetch(session, set, type, &list)
             : mailimap_fetch(session, set, type, &list);
  // Freed before the result is looked at, so on failure too: the caller hands `type` over and must
  // not use it again. `set` is not freed here.
  mailimap_fetch_type_free(type);
  if (rc != MAILIMAP_NO_ERROR) return false;
  for (clistiter* it = clist_begin(list); it != nullptr; it = clist_next(it)) {
    const auto* message = static_cast<mailimap_msg_att*>(clist_content(it));
    // A new value for each message, so nothing carries over from the one before when an item is
    // absent. Each kind of item fills fields of its own, so their order in the answer does not
    // matter.
    FetchedMessage out;
    out.sequence = message->att_number;
    for (clistiter* a = clist_begin(message->att_list); a != nullptr; a = clist_next(a)) {
      const auto* item = static_cast<mailimap_msg_att_item*>(clist_content(a));
      switch (item->att_type) {
        case MAILIMAP_MSG_ATT_ITEM_STATIC:
          ReadStatic(item->att_data.att_static, out);
          break;
        case MAILIMAP_MSG_ATT_ITEM_DYNAMIC:
          ReadFlags(item->att_data.att_dyn->att_list, out);
          break;
        case MAILIMAP_MSG_ATT_ITEM_EXTENSION:
          ReadExtension(item->att_data.att_extension_data, out);
          break;
        default:
          break;
      }
    }
    // Added behind what `messages` already holds, so a caller can collect several fetches in one
    // list.
    messages.push_back(std::move(out));
  }
  if (list != nullptr) mailimap_fetch_list_free(list);
  return true;
}

}  // namespace vantrel::imap
