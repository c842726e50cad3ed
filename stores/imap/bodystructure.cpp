/*
 * Walks the library's body description recursively and builds one MimeNode for each body, with the
 * section numbers needed to fetch it later. Convert handles the tree and the numbering, while the
 * helpers fill in type, parameters, disposition and encoding. Type names and parameter names are
 * lower-cased on the way, so later comparisons need not care how the server wrote them. The
 * library's structures are only read and are not freed here.
 */
#include "bodystructure.h"

#include <libetpan/libetpan.h>

#include "ascii_text.h"

namespace vantrel::imap {

namespace {

MimeParameters ParametersOf(const mailimap_body_fld_param* parameters) {
  MimeParameters out;
  if (parameters == nullptr || parameters->pa_list == nullptr) return out;
  for (clistiter* it = clist_begin(parameters->pa_list); it != nullptr; it = clist_next(it)) {
    const auto* p = static_cast<mailimap_single_body_fld_param*>(clist_content(it));
    // Only the name is lower-cased; a value such as a file name or a boundary keeps its case,
    // which can matter. Repeated names are all kept, in the server's order.
    out.emplace_back(AsciiLowerCopy(p->pa_name), p->pa_value);
  }
  return out;
}

void TakeDisposition(const mailimap_body_fld_dsp* disposition, MimeNode& node) {
  if (disposition == nullptr) return;
  node.disposition = AsciiLowerCopy(disposition->dsp_type);
  node.dispositionParameters = ParametersOf(disposition->dsp_attributes);
}

void TakeFields(const mailimap_body_fields* fields, MimeNode& node) {
  if (fields == nullptr) return;
  node.typeParameters = ParametersOf(fields->bd_parameter);
  // This is the size in the transfer encoding, as IMAP counts it, not the size of the decoded
  // file.
  node.octets = fields->bd_size;
  const mailimap_body_fld_enc* encoding = fields->bd_encoding;
  // Without an encoding the node keeps its initial value; parameters and size are already taken by
  // then.
  if (encoding == nullptr) return;
  switch (encoding->enc_type) {
    case MAILIMAP_BODY_FLD_ENC_7BIT:
      node.encoding = "7bit";
      break;
    case MAILIMAP_BODY_FLD_ENC_8BIT:
      node.encoding = "8bit";
      break;
    case MAILIMAP_BODY_FLD_ENC_BINARY:
      node.encoding = "binary";
      break;
    case MAILIMAP_BODY_FLD_ENC_BASE64:
      node.encoding = "base64";
      break;
    case MAILIMAP_BODY_FLD_ENC_QUOTED_PRINTABLE:
      node.encoding = "quoted-printable";
      break;
    default:
      // An encoding outside the five standard ones is passed on by its own name, or as empty text
      // when the library has none.
      node.encoding = encoding->enc_value != nullptr ? AsciiLowerCopy(encoding->enc_value) : "";
  }
}

std::string BasicType(const mailimap_media_basic* media) {
  switch (media->med_type) {
    case MAILIMAP_MEDIA_BASIC_APPLICATION:
      return "application";
    case MAILIMAP_MEDIA_BASIC_AUDIO:
      return "audio";
    case MAILIMAP_MEDIA_BASIC_IMAGE:
      return "image";
    case MAILIMAP_MEDIA_BASIC_MESSAGE:
      return "message";
    case MAILIMAP_MEDIA_BASIC_VIDEO:
      return "video";
    default:
      // Top-level types without a constant of their own, such as "font", arrive as text.
      return media->med_basic_type != nullptr ? AsciiLowerCopy(media->med_basic_type) : "";
  }
}

std::string Child(const std::string& section, int n) {
  // Child("", 2) gives "2" and Child("2", 1) gives "2.1": the message itself has no number, so no
  // dot may lead.
  return section.empty() ? std::to_string(n) : section + "." + std::to_string(n);
}

// `section` is the number of this body's part; for the message itself (or the message of
// a message/rfc822 part) the single part takes `singleSection`.
MimeNode Convert(const mailimap_body* body, const std::string& section,
                 const std::string& singleSection, const std::string& headerSection) {
  MimeNode node;
  // Set before the null check, so that even a node without a body tells where its header is found.
  node.headerSection = headerSection;
  if (body == nullptr) return node;
  if (body->bd_type == MAILIMAP_BODY_MPART) {
    const mailimap_body_type_mpart* multi = body->bd_data.bd_body_mpart;
    node.type = "multipart";
    node.section = section;
    node.subtype = AsciiLowerCopy(multi->bd_media_subtype);
    // Extension data is optional in IMAP; without it a multipart simply has no parameters and no
    // disposition.
    if (multi->bd_ext_mpart != nullptr) {
      node.typeParameters = ParametersOf(multi->bd_ext_mpart->bd_parameter);
      TakeDisposition(multi->bd_ext_mpart->bd_disposition, node);
    }
    int n = 0;
    for (clistiter* it = clist_begin(multi->bd_list); it != nullptr; it = clist_next(it)) {
      // Numbers start at 1 and follow the server's order. The child gets its number in both roles:
      // as a single part, part 2 is "2" itself, and as a multipart its children become "2.1" and
      // "2.2". Its header block is "2.MIME".
      const std::string childSection = Child(section, ++n);
      node.children.push_back(Convert(static_cast<mailimap_body*>(clist_content(it)), childSection,
                                      childSection, childSection + ".MIME"));
    }
    return node;
  }
  const mailimap_body_type_1part* single = body->bd_data.bd_body_1part;
  node.section = singleSection;
  if (single == nullptr) return node;
  // Only the disposition comes from the extension data here; a single part's type parameters are
  // among its basic fields, which TakeFields reads.
  if (single->bd_ext_1part != nullptr) TakeDisposition(single->bd_ext_1part->bd_disposition, node);
  switch (single->bd_type) {
    case MAILIMAP_BODY_TYPE_1PART_BASIC:
      node.type = BasicType(single->bd_data.bd_type_basic->bd_media_basic);
      node.subtype = AsciiLowerCopy(single->bd_data.bd_type_basic->bd_media_basic->med_subtype);
      TakeFields(single->bd_data.bd_type_basic->bd_fields, node);
      break;
    case MAILIMAP_BODY_TYPE_1PART_TEXT:
      node.type = "text";
      node.subtype = AsciiLowerCopy(single->bd_data.bd_type_text->bd_media_text);
      TakeFields(single->bd_data.bd_type_text->bd_fields, node);
      node.lines = single->bd_data.bd_type_text->bd_lines;
      break;
    // With this part at "2", the forwarded message's header is "2.HEADER". If its body is a
    // multipart, the parts are "2.1" and "2.2", because the multipart is given "2" as its own
    // section; if it is a single part, that part is "2.1".
    case MAILIMAP_BODY_TYPE_1PART_MSG:
      node.type = "message";
      node.subtype = "rfc822";
      TakeFields(single->bd_data.bd_type_msg->bd_fields, node);
      node.lines = single->bd_data.bd_type_msg->bd_lines;
      // The forwarded message's parts are numbered below this part; its own single body
      // is this part's number followed by ".1".
      node.children.push_back(Convert(single->bd_data.bd_type_msg->bd_body, singleSection,
                                      Child(singleSection, 1), singleSection + ".HEADER"));
      break;
    // An unknown kind leaves type and subtype unset, but the node keeps its section.
    default:
      break;
  }
  return node;
}

}  // namespace

MimeNode MimeNodeOf(const mailimap_body* body) {
  // A multipart message gets an empty section and children "1", "2" and so on; a single-part
  // message gets "1".
  return Convert(body, "", "1", "HEADER");
}

}  // namespace vantrel::imap
