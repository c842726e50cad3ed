#include "tnef_part.h"

#include <string>
#include <string_view>

#include "ascii_text.h"
#include "base64_body.h"
#include "header_fields.h"
#include "header_kind.h"
#include "inline_parts.h"
#include "removed_listing.h"
#include "untitled_part.h"

namespace vantrel {

namespace {

constexpr std::string_view kUntitled = "Untitled Attachment";
constexpr std::size_t kBase64LineBytes = 57;  // 76 characters a line

bool IsTnefType(std::string_view type) {
  return type == "application/ms-tnef" || type == "application/vnd.ms-tnef";
}

// Base64 in lines of 76 characters, each with an LF.
std::string Base64Lines(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4 + bytes.size() / kBase64LineBytes + 1);
  for (std::size_t line = 0; line < bytes.size(); line += kBase64LineBytes) {
    const std::string_view piece = bytes.substr(line, kBase64LineBytes);
    for (std::size_t i = 0; i < piece.size(); i += 3) {
      const std::size_t n = piece.size() - i < 3 ? piece.size() - i : 3;
      unsigned v = 0;
      for (std::size_t k = 0; k < 3; ++k)
        v = v << 8 | (k < n ? static_cast<unsigned char>(piece[i + k]) : 0u);
      for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[(v >> (18 - 6 * k)) & 63] : '=';
    }
    out += '\n';
  }
  return out;
}

std::int64_t Base64Size(std::size_t bytes) {
  const std::size_t lines = (bytes + kBase64LineBytes - 1) / kBase64LineBytes;
  return static_cast<std::int64_t>((bytes + 2) / 3 * 4 + lines);
}

// A MIME parameter: quoted, or in RFC 2231's UTF-8 form for a value outside ASCII.
std::string Parameter(std::string_view name, std::string_view value) {
  bool ascii = true;
  for (char c : value)
    ascii = ascii && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F &&
            static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string quoted = std::string(name) + "=\"";
    for (char c : value) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    return quoted + '"';
  }
  std::string encoded = std::string(name) + "*=UTF-8''";
  AppendPercentEncoded(value, "", encoded);
  return encoded;
}

// A type the winmail.dat gives that can stand in a header as it is.
std::string FileType(std::string_view given) {
  const std::size_t slash = given.find('/');
  bool plain = slash != std::string_view::npos && slash > 0 && slash + 1 < given.size();
  for (char c : given) {
    const bool alphanumeric =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    plain =
        plain && (alphanumeric || std::string_view("!#$&+-.^_/").find(c) != std::string_view::npos);
  }
  return plain ? AsciiLowerCopy(given) : "application/octet-stream";
}

// A Content-ID that can stand between angle brackets in a header as it is; "" otherwise.
std::string_view PlainContentId(std::string_view id) {
  for (char c : id) {
    if (c <= 0x20 || c >= 0x7F || c == '<' || c == '>') return {};
  }
  return id;
}

// The header block of file `index` as its part is written, its delimiter line first and
// the empty line last, in the line ends the new file takes.
std::string FilePartHeader(const ProcessingState& state, std::size_t index,
                           std::size_t& delimiterLength) {
  const TnefFile& file = state.Tnef.Contents.Files[index];
  const std::string name = TnefFileName(file);
  const std::string_view end = state.Stream.AddedLineEnd();
  std::string block = "--" + state.Tnef.Boundary;
  block += end;
  delimiterLength = block.size();
  block += "Content-Type: " + FileType(file.MimeType) + ";";
  block += end;
  block += ' ';
  block += Parameter("name", name);
  block += end;
  block += "Content-Transfer-Encoding: base64";
  block += end;
  if (const std::string_view id = PlainContentId(file.ContentId); !id.empty()) {
    block += "Content-ID: <";
    block += id;
    block += '>';
    block += end;
  }
  block += "Content-Disposition: attachment;";
  block += end;
  block += ' ';
  block += Parameter("filename", name);
  block += end;
  block += end;
  return block;
}

void WriteFilePart(ProcessingState& state, std::size_t index) {
  std::size_t delimiterLength = 0;
  state.Stream.WriteNewFile(FilePartHeader(state, index, delimiterLength));
  state.Stream.WriteAddedText(Base64Lines(state.Tnef.Contents.Files[index].Data));
}

void WriteTextPart(ProcessingState& state) {
  const TnefContents& contents = state.Tnef.Contents;
  if (contents.BodyType.empty()) return;
  LineStream& stream = state.Stream;
  std::string header = "--" + state.Tnef.Boundary + "\nContent-Type: " + contents.BodyType;
  if (!contents.BodyCharset.empty()) {
    header += "; ";
    header += Parameter("charset", contents.BodyCharset);
  }
  header += "\nContent-Transfer-Encoding: base64\n\n";
  stream.WriteAddedText(header);
  stream.WriteAddedText(Base64Lines(contents.Body));
}

// The opening of the multipart written in the winmail.dat's place: its delimiter line and
// the new type, or for a message whose whole body it was, the message's header block with
// the new type in the place of the fields that described the winmail.dat.
void WriteMultipartStart(ProcessingState& state) {
  LineStream& stream = state.Stream;
  const std::string type =
      "Content-Type: multipart/mixed;\n " + Parameter("boundary", state.Tnef.Boundary) + "\n";
  const std::string_view block = state.Tnef.PartHeader;
  if (!state.Tnef.Part.IsWholeMessage) {
    stream.WriteNewFile(block.substr(0, state.Tnef.PartDelimiterLength));
    stream.WriteAddedText(type + "\n");
    return;
  }
  bool typeWritten = false;
  ForEachHeaderField(block, [&](std::string_view field) {
    const HeaderKind kind = ClassifyHeaderLine(field);
    const bool blockEnd = field.find_first_not_of("\r\n") == std::string_view::npos;
    if (kind == HeaderKind::ContentType || kind == HeaderKind::ContentTransferEncoding ||
        kind == HeaderKind::ContentDisposition || blockEnd) {
      if (!typeWritten) stream.WriteAddedText(type);
      typeWritten = true;
      if (!blockEnd) return;
    }
    stream.WriteNewFile(field);
  });
}

// "=_vantrel-tnef-" and `place` (the message's number and the part's), so that no delimiter
// of the multiparts around the part begins one of its own, nor the other way round; where one
// does, another first character and a number are tried (a one-character boundary around it
// rules out a whole first character).
std::string FreeBoundary(const ProcessingState& state, const std::string& place) {
  const auto clashes = [&](const std::string& candidate) {
    const std::string delimiter = "--" + candidate;
    const auto clash = [&](const WalkFrame& frame) {
      const std::string_view outer = frame.Boundary;
      return !outer.empty() && (outer.starts_with(delimiter) || delimiter.starts_with(outer));
    };
    if (clash(state.Frame)) return true;
    for (const WalkFrame& frame : state.Enclosing)
      if (clash(frame)) return true;
    return false;
  };
  static constexpr std::string_view kFirst =
      "=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string boundary = "=_vantrel-tnef-" + place;
  for (std::size_t n = 1; clashes(boundary) && n < 4 * kFirst.size(); ++n) {
    boundary = std::string(1, kFirst[n % kFirst.size()]) + "_vantrel-tnef-" + std::to_string(n) +
               "-" + place;
  }
  return boundary;
}

void OfferFile(ProcessingState& state) {
  const std::size_t index = state.Tnef.Next;
  const TnefFile& file = state.Tnef.Contents.Files[index];
  state.Listener.PartBegins(state.Frame.ForwardDepth > 0);
  state.Attachment = {};
  TakePartName(state, TnefFileName(file));
  AttachmentOnDisplay& attachment = state.Attachment;
  attachment.IsBase64 = true;
  attachment.DecodedData.assign(file.Data.begin(), file.Data.end());
  attachment.BodyDecoded = true;
  attachment.MailSizeKB = TnefFileMailKB(file);
  attachment.FileSizeKB = TnefFileKB(file);
  state.PartHeaderBuffer = FilePartHeader(state, index, state.PartDelimiterLength);
  OfferDecision(state);
  state.Step = WalkStep::Waiting;
  state.State = RunState::Waiting;
}

}  // namespace

bool IsTnefPart(const PartInfo& info) {
  return info.IsBase64 && (IsTnefType(info.Type) ||
                           (info.Name && EqualsIgnoringAsciiCase(*info.Name, "winmail.dat")));
}

bool IsReadableTnefPart(const ProcessingState& state, const PartInfo& info) {
  return state.Options.TnefFiles && IsTnefPart(info);
}

bool OffersFiles(const TnefContents& contents) {
  return !contents.IsCalendarItem() && !contents.Files.empty();
}

std::string TnefFileName(const TnefFile& file) {
  return file.Name.empty() ? std::string(kUntitled) : file.Name;
}

std::int64_t TnefFileMailKB(const TnefFile& file) {
  return Base64Size(file.Data.size()) / 1000 + 1;
}

std::int64_t TnefFileKB(const TnefFile& file) {
  return static_cast<std::int64_t>(file.Data.size()) / 1000 + 1;
}

std::int64_t MailBytesOnDisplay(const ProcessingState& state) {
  if (state.Tnef.Open) return Base64Size(state.Attachment.DecodedData.size());
  return state.Attachment.BodyEnd - state.Attachment.BodyStart;
}

bool ReadTnefPart(ProcessingState& state) {
  // One that cannot be decoded in memory was told so and stays one file.
  if (state.Attachment.DetachUnavailable) return true;
  DecodeBase64Body(state);
  const std::vector<std::uint8_t>& bytes = state.Attachment.DecodedData;
  state.Listener.BusyBegins(BusyWith::Measuring);
  TnefReading reading = state.Options.TnefFiles->Read(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  state.Listener.BusyEnds();
  if (!reading.Contents) {
    const std::string& name = state.Attachment.Name;
    state.Listener.Noticed({NoticeKind::TnefNotRead, "winmail.dat not read",
                            "The files inside the attachment \"" + name + "\" cannot be read: " +
                                reading.Problem + ".\n\nIt is offered as one file.",
                            reading.Problem});
    return true;
  }
  if (!OffersFiles(*reading.Contents)) return false;
  state.Tnef = {};
  state.Tnef.Contents = std::move(*reading.Contents);
  state.Attachment.HoldsFiles = true;
  return true;
}

void OpenTnefPart(ProcessingState& state) {
  TnefOnDisplay& tnef = state.Tnef;
  tnef.Open = true;
  tnef.Next = 0;
  tnef.Rewriting = false;
  tnef.Boundary = FreeBoundary(
      state, std::to_string(state.MailsProcessed) + "-" + PartNumber(state.Frame.Position));
  // Keep copies the body from the mail file: its decoded bytes are not needed again.
  tnef.Part = std::move(state.Attachment);
  tnef.Part.DecodedData = {};
  tnef.Part.BodyDecoded = false;
  tnef.PartHeader = std::move(state.PartHeaderBuffer);
  tnef.PartDelimiterLength = state.PartDelimiterLength;
  state.PartHeaderBuffer.clear();
  state.PartDelimiterLength = 0;
  // Its HTML text shows some of its files (pictures), which --keep-inline keeps.
  if (state.Options.NotesContentIds && tnef.Contents.BodyType == "text/html")
    NoteContentIdsOfHtmlText(state, tnef.Contents.Body);
  // The files' removals are listed in the multipart written in its place.
  state.Enclosing.push_back(state.Frame);
  state.Frame.Listing = {};
  state.Frame.Boundary = "--" + tnef.Boundary;
  OfferFile(state);
}

void StartTnefRewrite(ProcessingState& state) {
  if (state.Tnef.Rewriting) return;
  state.Tnef.Rewriting = true;
  WriteMultipartStart(state);
  WriteTextPart(state);
  for (std::size_t i = 0; i < state.Tnef.Next; ++i) WriteFilePart(state, i);
}

void KeepTnefFile(ProcessingState& state) {
  if (state.Tnef.Rewriting) WriteFilePart(state, state.Tnef.Next);
  state.PartHeaderBuffer.clear();
  state.PartDelimiterLength = 0;
}

bool OfferNextTnefFile(ProcessingState& state) {
  if (++state.Tnef.Next >= state.Tnef.Contents.Files.size()) return false;
  OfferFile(state);
  return true;
}

bool CloseTnefPart(ProcessingState& state) {
  TnefOnDisplay& tnef = state.Tnef;
  const bool rewritten = tnef.Rewriting;
  if (rewritten) {
    WritePendingListing(state);
    state.Stream.WriteAddedText("--" + tnef.Boundary + "--\n");
    // A message's body ends with the empty line before the next message's separator.
    if (tnef.Part.IsWholeMessage) state.Stream.WriteAddedText("\n");
  }
  state.Frame = std::move(state.Enclosing.back());
  state.Enclosing.pop_back();
  state.Attachment = std::move(tnef.Part);
  state.PartHeaderBuffer = std::move(tnef.PartHeader);
  state.PartDelimiterLength = tnef.PartDelimiterLength;
  state.Tnef = {};
  return rewritten;
}

}  // namespace vantrel
