/*
 * Turns the bytes of a winmail.dat into one string of tagged records. DescribeTnef has libytnef
 * parse a copy of them into a TNEFStruct, then appends the message class, the forms of the body
 * and the files in turn, and frees the structure last. The helpers pass string_views into memory
 * that structure owns, so a view must be appended before TNEFFree runs. Where a text or a name may
 * be stored in several ways, the first usable one wins.
 */
#include "tnef_describe.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tnef_reader.h"

extern "C" {
#include <tnef-errors.h>
#include <ytnef.h>
}

namespace vantrel::tnef {

namespace {

using Property = variableLength*;

bool Found(Property p) {
  // MAPI_UNDEFINED is a marker, not a property that may be read, so it is ruled out before p->data
  // is touched. A property without bytes counts as missing, which sends the callers on to their
  // next source.
  return p != MAPI_UNDEFINED && p != nullptr && p->data != nullptr && p->size > 0;
}

Property Find(MAPIProps& props, unsigned type, unsigned id) {
  return MAPIFindProperty(&props, PROP_TAG(type, id));
}

std::string_view BytesOf(const variableLength& v) {
  // The size is signed: cast to size_t, a negative one would become a huge length.
  if (v.data == nullptr || v.size <= 0) return {};
  return {reinterpret_cast<const char*>(v.data), static_cast<std::size_t>(v.size)};
}

// A string ends at its first NUL: libytnef keeps the size of a PT_UNICODE string it has
// converted, so what follows is no part of it.
std::string_view UpToNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

// Binary texts may end in NULs that are no part of them.
std::string_view WithoutNuls(std::string_view text) {
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  return text;
}

std::uint32_t LittleEndian32(std::string_view bytes) {
  std::uint32_t value = 0;
  // The bytes E4 04 00 00 give 0x04E4, that is 1252. Fewer than four bytes leave the upper ones
  // zero; the cast to unsigned char keeps a byte from 0x80 up from spreading its sign into them.
  for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i)
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return value;
}

// The MIME name of a Windows code page, "" for one not listed.
std::string CharsetOfCodePage(std::uint32_t page) {
  if (page >= 1250 && page <= 1258) return "windows-" + std::to_string(page);
  if (page >= 28591 && page <= 28605) return "iso-8859-" + std::to_string(page - 28590);
  switch (page) {
    case 65001:
      return "UTF-8";
    case 20127:
      return "us-ascii";
    case 20866:
      return "koi8-r";
    case 21866:
      return "koi8-u";
    case 932:
      return "shift_jis";
    case 936:
      return "gbk";
    case 949:
      return "euc-kr";
    case 950:
      return "big5";
    case 874:
      return "windows-874";
    case 50220:
      return "iso-2022-jp";
    case 51932:
      return "euc-jp";
    case 54936:
      return "gb18030";
    default:
      return {};
  }
}

// A string property in either of its types: PT_UNICODE, which libytnef hands over as UTF-8,
// or the 8-bit one.
bool AppendString(std::string& out, MAPIProps& props, unsigned id, std::string_view tag,
                  std::string_view tag8) {
  // `out` stays untouched when neither type is there, and the false lets callers go on to another
  // source with || or &&.
  if (Property p = Find(props, PT_UNICODE, id); Found(p)) {
    AppendTnefRecord(out, tag, UpToNul(BytesOf(*p)));
    return true;
  }
  if (Property p = Find(props, PT_STRING8, id); Found(p)) {
    AppendTnefRecord(out, tag8, UpToNul(BytesOf(*p)));
    return true;
  }
  return false;
}

void AppendBody(std::string& out, TNEFStruct& tnef) {
  MAPIProps& props = tnef.MapiProperties;
  if (Property p = Find(props, PT_LONG, PR_INTERNET_CPID); Found(p)) {
    const std::string charset = CharsetOfCodePage(LittleEndian32(BytesOf(*p)));
    if (!charset.empty()) AppendTnefRecord(out, "html-charset", charset);
  }
  // Only NULs at the end are cut here: UpToNul would lose all that follows a NUL inside the HTML.
  if (Property p = Find(props, PT_BINARY, PR_BODY_HTML); Found(p)) {
    AppendTnefRecord(out, "html", WithoutNuls(BytesOf(*p)));
  } else if (Property p = Find(props, PT_STRING8, PR_BODY_HTML); Found(p)) {
    AppendTnefRecord(out, "html", WithoutNuls(BytesOf(*p)));
  }
  if (Property p = Find(props, PT_BINARY, PR_RTF_COMPRESSED); Found(p)) {
    int size = 0;
    // DecompressRTF allocates the buffer and leaves it to the caller, so it is freed for a size of
    // 0 too, and only after its bytes are in `out`.
    if (BYTE* rtf = DecompressRTF(p, &size); rtf != nullptr) {
      if (size > 0)
        AppendTnefRecord(
            out, "rtf",
            WithoutNuls({reinterpret_cast<char*>(rtf), static_cast<std::size_t>(size)}));
      std::free(rtf);
    }
  }
  // The body attribute of the TNEF stream stands in only when the properties hold the text in
  // neither type.
  if (!AppendString(out, props, PR_BODY, "text", "text8") && tnef.body.size > 0)
    AppendTnefRecord(out, "text8", UpToNul(BytesOf(tnef.body)));
  if (tnef.CodePage.size >= 4) {
    const std::string charset = CharsetOfCodePage(LittleEndian32(BytesOf(tnef.CodePage)));
    if (!charset.empty()) AppendTnefRecord(out, "text-charset", charset);
  }
}

void AppendFile(std::string& out, Attachment& attachment) {
  MAPIProps& props = attachment.MAPI;
  std::string_view data = BytesOf(attachment.FileData);
  // Files kept as objects in MAPI's attachment data carry a 16-byte interface id first.
  if (Property p = Find(props, PT_OBJECT, PR_ATTACH_DATA_OBJ); Found(p)) {
    data = BytesOf(*p);
    // remove_prefix past the end is undefined, so data shorter than the id is emptied instead.
    data.remove_prefix(data.size() < 16 ? data.size() : 16);
  } else if (Property q = Find(props, PT_BINARY, PR_ATTACH_DATA_OBJ); Found(q)) {
    data = BytesOf(*q);
  }
  // The name is gathered apart from `out`, since a file with neither name nor data must leave no
  // record there. With data but no name it gets an empty "file" record; with a name but no data,
  // an empty "data" record.
  std::string name;
  const bool named = AppendString(name, props, PR_ATTACH_LONG_FILENAME, "file", "file8") ||
                     AppendString(name, props, PR_ATTACH_FILENAME, "file", "file8");
  if (!named && attachment.Title.size > 0) {
    AppendTnefRecord(name, "file8", UpToNul(BytesOf(attachment.Title)));
  } else if (!named && !AppendString(name, props, PR_DISPLAY_NAME, "file", "file8")) {
    if (data.empty()) return;
    AppendTnefRecord(name, "file", "");
  }
  out += name;
  if (Property p = Find(props, PT_STRING8, PR_ATTACH_MIME_TAG); Found(p))
    AppendTnefRecord(out, "type", UpToNul(BytesOf(*p)));
  // The HTML text names its pictures by this.
  AppendString(out, props, PR_ATTACH_CONTENT_ID, "cid", "cid");
  AppendTnefRecord(out, "data", data);
}

const char* ProblemOf(int code) {
  switch (code) {
    case YTNEF_NOT_TNEF_STREAM:
      return "it is no TNEF stream";
    case YTNEF_ERROR_READING_DATA:
      return "its data ends too early";
    case YTNEF_BAD_CHECKSUM:
      return "a checksum is wrong";
    case YTNEF_ERROR_IN_HANDLER:
      return "an attribute cannot be read";
    case YTNEF_UNKNOWN_PROPERTY:
      return "it holds a property that cannot be read";
    default:
      return "it cannot be read";
  }
}

}  // namespace

std::optional<std::string> DescribeTnef(std::string_view bytes, std::string& problem) {
  std::vector<BYTE> memory(bytes.begin(), bytes.end());
  TNEFStruct tnef;
  TNEFInitialize(&tnef);
  tnef.Debug = 0;
  // An empty vector may hand out a null pointer, so the parser is not called for it; the structure
  // is already initialised, so the failure path can free it.
  const int code = memory.empty()
                       ? YTNEF_NOT_TNEF_STREAM
                       : TNEFParseMemory(memory.data(), static_cast<long>(memory.size()), &tnef);
  if (code < 0) {
    problem = ProblemOf(code);
    TNEFFree(&tnef);
    return std::nullopt;
  }
  std::string out;
  AppendTnefRecord(out, "class",
                   {tnef.messageClass, strnlen(tnef.messageClass, sizeof tnef.messageClass)});
  if (Property p = Find(tnef.MapiProperties, PT_STRING8, PR_MESSAGE_CLASS); Found(p))
    AppendTnefRecord(out, "mapi-class", UpToNul(BytesOf(*p)));
  AppendBody(out, tnef);
  // The walk starts at next: the head node inside the structure is no file.
  for (Attachment* a = tnef.starting_attach.next; a != nullptr; a = a->next) AppendFile(out, *a);
  TNEFFree(&tnef);
  return out;
}

}  // namespace vantrel::tnef
