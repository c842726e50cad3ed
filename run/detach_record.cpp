#include "detach_record.h"

#include <cctype>
#include <filesystem>

#include "header_fields.h"
#include "sha256.h"
#include "untitled_part.h"

namespace vantrel::run {

namespace {

namespace fs = std::filesystem;

bool FieldNamed(std::string_view field, std::string_view name) {
  if (field.size() <= name.size() || field[name.size()] != ':') return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(field[i])) != name[i]) return false;
  return true;
}

// A field's body on one line, its folds and outer blanks gone.
std::string Unfolded(std::string_view body) {
  std::string out;
  for (char c : body) {
    if (c == '\r' || c == '\n') continue;
    out.push_back(c == '\t' ? ' ' : c);
  }
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string LastFieldOf(std::string_view block, std::string_view name) {
  std::string value;
  ForEachHeaderField(block, [&](std::string_view field) {
    if (FieldNamed(field, name)) value = Unfolded(FieldBody(field));
  });
  return value;
}

MessageOrigin LocalOrigin(std::string store, const std::string& storePath,
                          const std::string& mailPath, const std::string& messageFile) {
  MessageOrigin origin;
  origin.store = std::move(store);
  origin.storePath = storePath;
  origin.mailPath = mailPath;
  // A mail file or folder store is a folder of the mail program: its name, without the dot
  // of a Maildir++ folder.
  origin.folder = fs::path(storePath).filename().string();
  if (origin.folder.size() > 1 && origin.folder.front() == '.') origin.folder.erase(0, 1);
  origin.messageFile = messageFile;
  return origin;
}

void NoteMessageStart(const ProcessingState& state, MessageOrigin& origin) {
  const LineStream& stream = state.Stream;
  // The header block is read, and the line that ended it (the empty line) is the current one.
  origin.separatorOffset = stream.MailFilePosition() -
                           static_cast<std::int64_t>(stream.Line().size()) -
                           static_cast<std::int64_t>(state.HeaderBuffer.size());
  origin.messageId = LastFieldOf(state.HeaderBuffer, "message-id");
}

PartOnDisplay TakePartOnDisplay(const ProcessingState& state) {
  PartOnDisplay part;
  part.place = PartNumber(state.Frame.Position);
  if (state.Tnef.Open) {
    const TnefOnDisplay& tnef = state.Tnef;
    part.header =
        tnef.PartHeader.substr(std::min(tnef.PartDelimiterLength, tnef.PartHeader.size()));
    part.bodyStart = tnef.Part.BodyStart;
    part.bodyEnd = tnef.Part.BodyEnd;
    part.tnefIndex = static_cast<std::int64_t>(tnef.Next);
    part.kind = stores::PartEncodingKind::Base64;
    part.encoding = "base64";
    return part;
  }
  part.header = state.PartHeaderBuffer.substr(
      std::min(state.PartDelimiterLength, state.PartHeaderBuffer.size()));
  part.bodyStart = state.Attachment.BodyStart;
  part.bodyEnd = state.Attachment.BodyEnd;
  if (state.Attachment.IsBase64) {
    part.kind = stores::PartEncodingKind::Base64;
    part.encoding = "base64";
  } else if (state.Attachment.IsQuotedPrintable) {
    part.kind = stores::PartEncodingKind::QuotedPrintable;
    part.encoding = "quoted-printable";
  } else {
    std::string named = LastFieldOf(part.header, "content-transfer-encoding");
    for (char& c : named) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    part.encoding = named.empty() ? "7bit" : named;
  }
  return part;
}

bool ManifestEntryFor(const MessageFound& message, const MessageOrigin& origin,
                      const PartOnDisplay& part, const std::string& savedPath,
                      const std::string& detachRoot, stores::ManifestEntry& entry,
                      std::string& problem) {
  const std::optional<stores::FileDigest> digest = stores::DigestOfFile(savedPath);
  if (!digest) {
    problem = "cannot read " + savedPath + " again for its SHA-256";
    return false;
  }
  entry.path = fs::path(savedPath).lexically_relative(detachRoot).generic_string();
  entry.size = digest->size;
  entry.sha256 = digest->sha256;
  entry.messageId = origin.messageId;
  entry.date = message.date;
  entry.sender = message.sender;
  entry.recipient = message.recipient;
  entry.subject = message.subject;
  entry.store = origin.store;
  entry.storePath = origin.storePath;
  entry.folder = origin.folder;
  if (origin.store == "mbox") {
    entry.mboxFile = origin.mailPath;
    entry.mboxOffset = origin.separatorOffset;
  }
  entry.messageFile = origin.messageFile;
  entry.imapUid = origin.imapUid;
  entry.imapUidValidity = origin.imapUidValidity;
  entry.partHeader = part.header;
  entry.part = part.place;
  entry.encoding = part.encoding;
  const stores::PartEncoding encoding = stores::CheckPartEncoding(
      {origin.mailPath, origin.mailBytes}, part.bodyStart, part.bodyEnd, savedPath, part.kind);
  entry.lineLength = encoding.lineLength;
  entry.lineEnd = encoding.lineEnd;
  // A file of a winmail.dat comes back inside a winmail.dat, never as the part's bytes.
  entry.exact = encoding.exact && part.tnefIndex < 0;
  entry.trailingLineEnds = entry.exact ? encoding.trailingLineEnds : 0;
  entry.tnefIndex = part.tnefIndex;
  return true;
}

NameFields TemplateFields(const MessageFound& message, const MessageOrigin& origin,
                          const std::string& fileName) {
  return {message.date, message.sender, message.subject, origin.folder, fileName};
}

}  // namespace vantrel::run
