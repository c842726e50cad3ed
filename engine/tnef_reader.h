// What a winmail.dat (application/ms-tnef) holds, and the seam to the code that reads one.
// The engine knows no TNEF itself: a front end gives the run a TnefReader (tnef/ holds the
// one that runs Debian's libytnef in a process of its own), and without one a winmail.dat
// is an attachment like any other.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct TnefFile {
  std::string Name;       // UTF-8; "" when the winmail.dat names it nowhere
  std::string MimeType;   // PR_ATTACH_MIME_TAG, "" when there is none
  std::string ContentId;  // PR_ATTACH_CONTENT_ID, by which the HTML text shows a picture
  std::string Data;
};

struct TnefContents {
  // The TNEF message class, and MAPI's where it is given ("IPM.Microsoft Mail.Note").
  std::string MessageClass;
  std::string MapiMessageClass;
  // The message's text: PR_BODY_HTML, else the RTF decompressed, else the plain body;
  // BodyType "" when the winmail.dat holds none.
  std::string BodyType;     // "text/html", "text/rtf" or "text/plain"
  std::string BodyCharset;  // a MIME charset name, "" when not known
  std::string Body;
  std::vector<TnefFile> Files;

  // A meeting request, a reply to one or an appointment: the calendar's own data, which
  // mail programs read from the winmail.dat as it stands.
  bool IsCalendarItem() const;
};

struct TnefReading {
  std::optional<TnefContents> Contents;  // none: the winmail.dat could not be read
  std::string Problem;                   // why not, in a line
};

class TnefReader {
 public:
  virtual ~TnefReader() = default;
  // Reads the decoded bytes of a winmail.dat. May be called from several runs at once.
  virtual TnefReading Read(std::string_view tnef) const = 0;
};

// The records a reading process hands back: per record its tag, a blank, the length of its
// bytes in decimal, LF, the bytes, LF. Tags: "class", "mapi-class", "html", "rtf", "text"
// (UTF-8) or "text8", "html-charset" and "text-charset" (MIME names), then per file "file"
// (its name in UTF-8) or "file8" (8-bit), "type", "cid" and "data". Unknown tags are passed
// over.
void AppendTnefRecord(std::string& out, std::string_view tag, std::string_view bytes);
// No value when the records are cut short or malformed.
std::optional<TnefContents> ParseTnefRecords(std::string_view records);

}  // namespace vantrel
