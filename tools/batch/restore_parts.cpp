/*
 * Rebuilds a message by putting detached files back where a listing or a Thunderbird stub stands
 * for them. RestoreMessage starts Entity at place "1"; Entity goes down through multiparts and
 * attached messages, Multipart puts the parts back and WholeMessage treats a message whose body
 * was itself the file. DetachedFiles turns the path named in the mail into a manifest entry, which
 * gives the place, header and encoding of the part. Bytes that have no file to take back are
 * copied as they stand. One missing or changed file refuses the whole message, so a partly
 * restored one is not handed out.
 */
#include "restore_parts.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "ascii_text.h"
#include "detach_record.h"
#include "header_fields.h"
#include "header_kind.h"
#include "mime_parameters.h"
#include "sha256.h"

namespace vantrel::batch {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kListingName = "RemovedAttachments.txt";
constexpr std::string_view kListingTitle = "Detached/Deleted attachments:";
// Written in lower case because PartOfThunderbirdOwn compares it with field names it has lowered.
constexpr std::string_view kThunderbirdUrlField = "x-mozilla-external-attachment-url";
constexpr std::string_view kThunderbirdAlteredField = "x-mozilla-altered";
constexpr std::string_view kThunderbirdNote =
    "You deleted an attachment from this message. The original MIME headers for the "
    "attachment were:";
// The line length for bodies encoded afresh, and what Base64Lines falls back to when given a
// length below 4.
constexpr std::size_t kFreshLineLength = 76;

// The index just past the line feed, or the end of the text for a last line without one. In
// "ab\ncd" it gives 3 from 0 and 5 from 3. It is greater than `at` while text remains, so loops
// that step by it come to an end.
std::size_t EndOfLine(std::string_view text, std::size_t at) {
  const std::size_t lf = text.find('\n', at);
  return lf == std::string_view::npos ? text.size() : lf + 1;
}

// A lone carriage return is no line end here. The views returned are of literals, so they stay
// valid after the line they were read from is gone.
std::string_view LineEndOf(std::string_view line) {
  if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n") return "\r\n";
  if (!line.empty() && line.back() == '\n') return "\n";
  return "";
}

std::string_view WithoutLineEnd(std::string_view line) {
  return line.substr(0, line.size() - LineEndOf(line).size());
}

// The first field of the kind counts; the callback cannot end the walk, so `found` makes it pass
// over later ones. With no such field the result is an empty MimeField.
MimeField FieldOfKind(std::string_view header, HeaderKind kind) {
  MimeField parsed;
  bool found = false;
  ForEachHeaderField(header, [&](std::string_view field) {
    if (found || ClassifyHeaderLine(field) != kind) return;
    found = true;
    parsed = ParseMimeField(FieldBody(field));
  });
  return parsed;
}

// Name and first line must both match, so that a user's own attachment of that name is not taken
// for a listing.
bool IsListing(std::string_view header, std::string_view body) {
  const MimeField type = FieldOfKind(header, HeaderKind::ContentType);
  const std::optional<std::string> name = ParameterValue(type, "name");
  return name && *name == kListingName &&
         WithoutLineEnd(body.substr(0, EndOfLine(body, 0))) == kListingTitle;
}

// The header block with its transfer encoding named base64, for a body encoded afresh.
std::string WithBase64Encoding(std::string_view header, std::string_view lineEnd) {
  std::string out;
  bool named = false;
  ForEachHeaderField(header, [&](std::string_view field) {
    if (ClassifyHeaderLine(field) == HeaderKind::ContentTransferEncoding) {
      // The first encoding field is replaced where it stands and further ones are dropped, so the
      // block names one encoding.
      if (!named) out += "Content-Transfer-Encoding: base64" + std::string(lineEnd);
      named = true;
      return;
    }
    // The blank line has come and no encoding was named: the field goes in before it, since after
    // it the text would belong to the body.
    if (!named && WithoutLineEnd(field).empty()) {
      out += "Content-Transfer-Encoding: base64" + std::string(lineEnd);
      named = true;
    }
    out.append(field);
  });
  // A block without a blank line gets the field and the blank line, or the base64 text would run
  // on as header.
  if (!named)
    out += "Content-Transfer-Encoding: base64" + std::string(lineEnd) + std::string(lineEnd);
  return out;
}

// A file name as a MIME parameter: quoted where it is plain ASCII, else RFC 2231's UTF-8
// form.
std::string NameParameter(std::string_view parameter, std::string_view name) {
  bool plain = true;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // A quote or a backslash would need escaping inside quotes, so one such byte, a control
    // character or a byte from 0x7F up is enough to choose the encoded form.
    if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') plain = false;
  }
  if (plain) return std::string(parameter) + "=\"" + std::string(name) + "\"";
  std::string encoded = std::string(parameter) + "*=UTF-8''";
  AppendPercentEncoded(name, "", encoded);
  return encoded;
}

struct ListedFile {
  std::string name;  // the attachment's
  std::string path;  // the file saved
};

// A listing line "Attachment "NAME" was saved in: FOLDER[ as "FILE"] and removed from mail":
// the file it names; nothing for a deleted one or another line.
std::optional<ListedFile> SavedFileOfListingLine(std::string_view line) {
  constexpr std::string_view kStart = "Attachment \"";
  constexpr std::string_view kMiddle = "\" was saved in: ";
  constexpr std::string_view kEnd = " and removed from mail";
  // The length is checked so that start and end cannot overlap in a short line.
  if (line.substr(0, kStart.size()) != kStart || line.size() < kStart.size() + kEnd.size() ||
      line.substr(line.size() - kEnd.size()) != kEnd)
    return std::nullopt;
  // For `Attachment "a.pdf" was saved in: /d/ and removed from mail` this leaves `a.pdf" was saved
  // in: /d/`, which splits into the name a.pdf and the folder /d/.
  const std::string_view inner =
      line.substr(kStart.size(), line.size() - kStart.size() - kEnd.size());
  const std::size_t middle = inner.find(kMiddle);
  if (middle == std::string_view::npos) return std::nullopt;
  const std::string_view name = inner.substr(0, middle);
  const std::string_view rest = inner.substr(middle + kMiddle.size());
  if (!rest.empty() && rest.back() == '"') {
    for (std::size_t i = 0; i < rest.size(); ++i) {
      // The ` as "` must follow a path separator, so the same text inside a folder's name does not
      // split it. With `/d/ as "b.pdf"` the match is at i = 2: the first 3 characters are the
      // folder, and the 14 - 2 - 7 = 5 characters from index 8 are the file b.pdf.
      if ((rest[i] == '/' || rest[i] == '\\') && rest.compare(i + 1, 5, " as \"") == 0)
        return ListedFile{std::string(name),
                          std::string(rest.substr(0, i + 1)) +
                              std::string(rest.substr(i + 6, rest.size() - i - 7))};
    }
  }
  // No other file name was given, so the file has the attachment's name. The folder text is
  // expected to end in its separator, as none is added.
  return ListedFile{std::string(name), std::string(rest) + std::string(name)};
}

std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // Only the input stream is asked. For an empty file the insertion sets the fail bit on `bytes`,
  // which is no error here: the result is an empty string, distinct from nothing.
  if (in.bad()) return std::nullopt;
  return std::move(bytes).str();
}

// The place "1.2.3" gives "1.2"; "1" has no parent and gives an empty string.
std::string ParentPlace(const std::string& place) {
  const std::size_t dot = place.rfind('.');
  return dot == std::string::npos ? "" : place.substr(0, dot);
}

// The place "1.2.3" gives 3. Without a dot, npos + 1 wraps to 0 and the whole text is read, so "1"
// gives 1. Text that is no number gives 0, which Multipart does not accept as a place.
std::size_t LastIndex(const std::string& place) {
  const std::size_t dot = place.rfind('.');
  return static_cast<std::size_t>(std::strtoul(place.c_str() + (dot + 1), nullptr, 10));
}

// One part of a multipart together with the delimiter line before it, so that parts can be moved
// or inserted without touching the delimiters of their neighbours.
struct Chunk {
  std::string bytes;
  bool restored = false;  // a part put back, not looked into
  bool listing = false;
  std::int64_t ordinal = -1;  // a part of the message as it is, in order
};

// Restores one message. Entity must be called first with `top` true, as that sets the Message-ID
// by which later lookups choose entries. Counts and lines to tell go straight into the caller's
// result, even for a message that is refused later.
class MessageRestorer {
 public:
  MessageRestorer(const DetachedFiles& files, MessageRestore& result)
      : files_(files), result_(result) {}

  std::string Entity(std::string_view entity, const std::string& place, bool top) {
    const std::size_t headerEnd = HeaderBlockEnd(entity);
    const std::string_view header = entity.substr(0, headerEnd);
    const std::string_view body = entity.substr(headerEnd);
    // Taken from the outermost header and kept for the parts inside, so a listing within an
    // attached message is still looked up by the outer message's ID.
    if (top) messageId_ = run::LastFieldOf(header, "message-id");
    const MimeField type = FieldOfKind(header, HeaderKind::ContentType);
    if (type.Value.rfind("multipart/", 0) == 0) {
      const std::optional<std::string> boundary = ParameterValue(type, "boundary");
      // Without a boundary the parts cannot be told apart, so the entity is copied unchanged.
      if (!boundary || boundary->empty()) return std::string(entity);
      return std::string(header) + Multipart(body, *boundary, place);
    }
    // The attached message takes over the place of the part that holds it: if that is "1.2", the
    // children of its multipart are "1.2.1", "1.2.2" and so on.
    if (type.Value == "message/rfc822") return std::string(header) + Entity(body, place, false);
    if (top && IsListing(header, body)) return WholeMessage(header, body, place);
    return std::string(entity);
  }

  bool Refused() const { return refused_; }

 private:
  // The bytes of an entry's file, when it has the manifest's size and SHA-256.
  std::optional<std::string> VerifiedFile(const stores::ManifestEntry& entry) {
    const std::string path = files_.PathOf(entry);
    std::optional<std::string> bytes = ReadWhole(path);
    if (!bytes) {
      Refuse(path + " is missing");
      return std::nullopt;
    }
    // The size is compared first, which spares the hash for a file of another length. An entry
    // without a SHA-256 is accepted on its size alone.
    if (static_cast<std::int64_t>(bytes->size()) != entry.size ||
        (!entry.sha256.empty() && stores::Sha256Hex(*bytes) != entry.sha256)) {
      Refuse(path +
             " has changed since it was detached (its size or SHA-256 is not the "
             "manifest's)");
      return std::nullopt;
    }
    return bytes;
  }

  // A file of a winmail.dat, which is not made again: a MIME attachment of its name.
  std::optional<std::string> PartOfTnefFile(const stores::ManifestEntry& entry,
                                            const std::string& name, std::string_view lineEnd) {
    const std::optional<std::string> bytes = VerifiedFile(entry);
    if (!bytes) return std::nullopt;
    const std::string end(lineEnd);
    ++result_.restored;
    Tell(files_.PathOf(entry) + ": put back as a MIME attachment in part " + entry.part +
         " (it was a file of a winmail.dat, which is not made again)");
    // The parameters stand on lines that begin with a space, which continues the field above. The
    // two line ends in a row close the header block before the body.
    return "Content-Type: application/octet-stream;" + end + " " + NameParameter("name", name) +
           end + "Content-Transfer-Encoding: base64" + end + "Content-Disposition: attachment;" +
           end + " " + NameParameter("filename", name) + end + end +
           Base64Lines(*bytes, kFreshLineLength, lineEnd);
  }

  // The part an entry describes, rebuilt from its file: its header block and body, up to
  // the next delimiter. Nothing when the file is missing or changed (the message then stays
  // as it is).
  std::optional<std::string> PartOfEntry(const stores::ManifestEntry& entry) {
    const std::string path = files_.PathOf(entry);
    const std::optional<std::string> bytes = VerifiedFile(entry);
    if (!bytes) return std::nullopt;
    const std::string_view lineEnd = entry.lineEnd == "CRLF" ? "\r\n" : "\n";
    std::string part;
    // An exact entry holds what is needed to repeat the original bytes: the header as it was, the
    // base64 line length and the number of line ends after the body. In an encoding other than
    // base64 the file's bytes are themselves the body.
    if (entry.exact) {
      part = entry.partHeader;
      part += entry.encoding == "base64"
                  ? Base64Lines(*bytes, static_cast<std::size_t>(entry.lineLength), lineEnd)
                  : *bytes;
      for (std::int64_t i = 0; i < entry.trailingLineEnds; ++i) part += lineEnd;
      ++result_.exact;
      Tell(path + ": put back byte for byte as part " + entry.part);
    } else {
      part = WithBase64Encoding(entry.partHeader, lineEnd);
      part += Base64Lines(*bytes, kFreshLineLength, lineEnd);
      Tell(path + ": put back as part " + entry.part + " with a fresh base64 encoding (its " +
           entry.encoding + " body could not be given back byte for byte)");
    }
    ++result_.restored;
    return part;
  }

  // A part Thunderbird left for a file it detached itself: the header block it recorded
  // after its note (else its own, without Thunderbird's fields), the file with a fresh
  // base64 encoding. No manifest vouches for the file: it is checked by the size the header
  // names, where it names one, and told as unverified.
  std::optional<std::string> PartOfThunderbirdOwn(std::string_view partHeader,
                                                  std::string_view body, const std::string& path,
                                                  std::string_view lineEnd) {
    std::string header;
    for (std::size_t at = 0; at < body.size();) {
      const std::size_t end = EndOfLine(body, at);
      const std::string_view line = WithoutLineEnd(body.substr(at, end - at));
      at = end;
      // The note has to be a whole line of its own. What follows it up to the next blank line is
      // taken as the original header block.
      if (line != kThunderbirdNote) continue;
      const std::string_view rest = body.substr(at);
      header = rest.substr(0, HeaderBlockEnd(rest));
      break;
    }
    // With nothing recorded, the stub's own header is used. Its two Thunderbird fields must go, or
    // the restored part would still point to an outside file and be taken for a stub by a later
    // run.
    if (header.empty()) {
      ForEachHeaderField(partHeader, [&](std::string_view field) {
        const std::string name = AsciiLowerCopy(field.substr(0, field.find(':')));
        if (name != kThunderbirdUrlField && name != kThunderbirdAlteredField) header.append(field);
      });
    }
    const std::optional<std::string> bytes = ReadWhole(path);
    if (!bytes) {
      Refuse(path + " is missing");
      return std::nullopt;
    }
    std::optional<std::string> size =
        ParameterValue(FieldOfKind(header, HeaderKind::ContentDisposition), "size");
    // The disposition's size comes before the content type's; a part that names neither is put
    // back without a check of its size.
    if (!size) size = ParameterValue(FieldOfKind(header, HeaderKind::ContentType), "size");
    if (size && std::to_string(bytes->size()) != *size) {
      Refuse(path + " is not of the size " + *size + " its part names");
      return std::nullopt;
    }
    ++result_.restored;
    Tell(path + ": put back unverified (no line of the manifest names it" +
         (size ? ", its size is the one its part names" : "") + "), with a fresh base64 encoding");
    return WithBase64Encoding(header, lineEnd) + Base64Lines(*bytes, kFreshLineLength, lineEnd);
  }

  // Works in stages: cut the body into parts at the delimiters, sort out listings and stubs,
  // insert the listed files at their old places, shorten the listings, then write it all out and
  // go down into the parts that were not restored. The views made on the way point into `body`,
  // which must stay in place until the end.
  std::string Multipart(std::string_view body, const std::string& boundary,
                        const std::string& place) {
    const std::string dash = "--" + boundary;
    std::string_view preamble;
    std::vector<std::string_view> parts;
    std::string_view closing;
    std::size_t chunkStart = std::string_view::npos;
    std::size_t at = 0;
    for (; at < body.size(); at = EndOfLine(body, at)) {
      const std::string_view line = body.substr(at, EndOfLine(body, at) - at);
      if (line.substr(0, dash.size()) != dash) continue;
      std::string_view rest = line.substr(dash.size());
      // White space after the boundary is allowed and cut off before the comparison, the line end
      // with it.
      while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r' ||
                               rest.back() == '\n'))
        rest.remove_suffix(1);
      // Something else follows the boundary text, so the line belongs to the content or to another
      // multipart. With boundary "b", the line "--b2" is passed over here.
      if (rest != "" && rest != "--") continue;
      if (chunkStart == std::string_view::npos)
        preamble = body.substr(0, at);
      else
        parts.push_back(body.substr(chunkStart, at - chunkStart));
      if (rest == "--") {
        // The closing delimiter and whatever text follows it are kept as one piece and written
        // back unchanged at the end.
        closing = body.substr(at);
        break;
      }
      chunkStart = at;
    }
    // No part was opened, so there is nothing to put back and the body is returned as it came.
    if (chunkStart == std::string_view::npos) return std::string(body);
    // The loop ran to the end without a closing delimiter, as in a message cut short: the rest is
    // the last part. After a break `at` still lies inside the body.
    if (at >= body.size()) parts.push_back(body.substr(chunkStart));

    // A file to be put back for a line of a listing. The delimiter is the listing's own, so the
    // inserted part gets the same boundary and line end.
    struct FromListing {
      const stores::ManifestEntry* entry;
      std::size_t otherRemovedBefore;  // removals of the listing before it that stay removed
      std::string_view delimiter;
      std::string tnefName;  // a winmail.dat's file: the name it had there
    };
    std::vector<Chunk> chunks;
    std::vector<FromListing> fromListing;
    std::vector<std::pair<std::size_t, std::string_view>> listingLines;  // chunk, line
    // Counts lines of earlier listings whose parts will not come back; the places in the manifest
    // still count those parts.
    std::size_t stayingRemoved = 0;
    // Numbers the parts that are not listings to be worked on. The listings left over are later
    // placed by this number.
    std::int64_t ordinal = 0;
    for (const std::string_view chunk : parts) {
      const std::size_t delimiterEnd = EndOfLine(chunk, 0);
      const std::string_view delimiter = chunk.substr(0, delimiterEnd);
      const std::string_view part = chunk.substr(delimiterEnd);
      const std::size_t headerEnd = HeaderBlockEnd(part);
      const std::string_view header = part.substr(0, headerEnd);
      const std::string_view partBody = part.substr(headerEnd);
      if (IsListing(header, partBody)) {
        std::vector<FromListing> found;
        std::vector<std::string_view> foundLines;
        std::size_t removedHere = 0;
        for (std::size_t lineAt = 0; lineAt < partBody.size();) {
          const std::size_t end = EndOfLine(partBody, lineAt);
          const std::string_view line = partBody.substr(lineAt, end - lineAt);
          lineAt = end;
          if (line.substr(0, 11) != "Attachment ") continue;
          const std::optional<ListedFile> saved = SavedFileOfListingLine(WithoutLineEnd(line));
          const stores::ManifestEntry* entry =
              saved ? files_.ByPath(saved->path, messageId_) : nullptr;
          // The entry must have been a direct child of this very multipart: with `place` "1.2",
          // part "1.2.3" fits and "1.3" does not. Otherwise its index would count among the wrong
          // parts.
          if (entry != nullptr && entry->tnefIndex < 0 && ParentPlace(entry->part) == place &&
              LastIndex(entry->part) > 0) {
            found.push_back({entry, stayingRemoved + removedHere, delimiter, ""});
            foundLines.push_back(line);
          } else if (entry != nullptr && entry->tnefIndex >= 0 && entry->part == place) {
            // A file of the winmail.dat this multipart was made of.
            found.push_back({entry, 0, delimiter, saved->name});
            foundLines.push_back(line);
          } else {
            // Deleted attachments and files without a fitting entry both count as staying removed,
            // and their lines stay in the listing.
            ++removedHere;
            if (saved)
              Tell(saved->path + ": no line of the manifest in " + files_.Folder() +
                   " tells where it was; it stays listed");
          }
        }
        if (found.empty()) {
          // A listing of parts that stay removed (an earlier run's, which deleted them) was
          // a part of the message the later run's places count.
          chunks.push_back({std::string(chunk), true, false, ordinal++});
          continue;
        }
        stayingRemoved += removedHere;
        for (std::size_t i = 0; i < found.size(); ++i) {
          fromListing.push_back(found[i]);
          // chunks.size() is the index the listing gets in the push_back below, which ties its
          // lines to it.
          listingLines.emplace_back(chunks.size(), foundLines[i]);
        }
        chunks.push_back({std::string(chunk), false, true, -1});
        continue;
      }
      if (const std::string url = run::LastFieldOf(header, kThunderbirdUrlField); !url.empty()) {
        const std::string path = PathOfFileUrl(url);
        const stores::ManifestEntry* entry =
            path.empty() ? nullptr : files_.ByPath(path, messageId_);
        std::optional<std::string> rebuilt;
        // A manifest entry is preferred, since its file can be verified. A stub without a usable
        // one is restored by what the part itself tells.
        if (entry != nullptr && entry->tnefIndex < 0)
          rebuilt = PartOfEntry(*entry);
        else if (!path.empty())
          rebuilt = PartOfThunderbirdOwn(header, partBody, path, LineEndOf(delimiter));
        else
          Tell(url + " is no file on this computer; its part is left as it is");
        // The restored part takes the stub's position and number. After a refusal the stub is kept
        // in the next line but one, though the whole result is dropped then.
        if (rebuilt) {
          chunks.push_back({std::string(delimiter) + *rebuilt, true, false, ordinal++});
          continue;
        }
      }
      chunks.push_back({std::string(chunk), false, false, ordinal++});
    }

    // A winmail.dat's files come back as MIME attachments after the multipart's parts.
    std::vector<FromListing> tnefFiles;
    std::erase_if(fromListing, [&](const FromListing& one) {
      if (one.entry->tnefIndex < 0) return false;
      tnefFiles.push_back(one);
      return true;
    });
    std::stable_sort(tnefFiles.begin(), tnefFiles.end(),
                     [](const FromListing& a, const FromListing& b) {
                       return a.entry->tnefIndex < b.entry->tnefIndex;
                     });
    // The parts a listing stands for go back to their places, counted without the parts
    // that stay removed before them.
    std::stable_sort(fromListing.begin(), fromListing.end(),
                     [](const FromListing& a, const FromListing& b) {
                       // Lower places go in first, because each insertion index counts on the
                       // parts before it being there already.
                       return LastIndex(a.entry->part) < LastIndex(b.entry->part);
                     });
    std::vector<Chunk> placed;
    // Listings stay behind in `chunks` with their bytes, which the loop over the parts below still
    // needs; the others are moved out.
    for (Chunk& chunk : chunks)
      if (!chunk.listing) placed.push_back(std::move(chunk));
    for (std::size_t i = 0; i < fromListing.size(); ++i) {
      const FromListing& one = fromListing[i];
      const std::optional<std::string> part = PartOfEntry(*one.entry);
      // The refusal is already noted and will drop the message. Going on lets the other missing or
      // changed files be told in the same run.
      if (!part) continue;
      // Places count from 1, indices from 0. Say the parts were a text, a deleted file and a saved
      // file at "1.3": the deleted one is listed first, so 3 - 1 - 1 = 1 and the file goes in
      // right after the text. A number past the end puts the part last.
      const std::size_t wanted = LastIndex(one.entry->part) - 1 - one.otherRemovedBefore;
      const std::size_t index = std::min(wanted, placed.size());
      placed.insert(placed.begin() + static_cast<std::ptrdiff_t>(index),
                    Chunk{std::string(one.delimiter) + *part, true, false, -1});
    }
    // A listing that still lists something stays, without the lines of the parts put
    // back (a refusal leaves the whole message), before the part that followed it.
    std::size_t chunkIndex = 0;
    std::vector<std::pair<std::int64_t, std::string>> listingsLeft;  // before ordinal, bytes
    std::int64_t ordinalSoFar = 0;
    for (const std::string_view chunk : parts) {
      (void)chunk;
      // `chunks` has one element for each of `parts`, in the same order, so one index serves both.
      // Moving chunks out left their `listing` mark readable.
      if (!chunks[chunkIndex].listing) {
        ++ordinalSoFar;
        ++chunkIndex;
        continue;
      }
      std::string kept = chunks[chunkIndex].bytes;
      bool anyLeft = false;
      const std::size_t bodyAt = EndOfLine(kept, 0);
      const std::string_view listingPart = std::string_view(kept).substr(bodyAt);
      const std::size_t listingBody = bodyAt + HeaderBlockEnd(listingPart);
      std::string rebuilt = kept.substr(0, listingBody);
      std::string_view rest = std::string_view(kept).substr(listingBody);
      for (std::size_t lineAt = 0; lineAt < rest.size();) {
        const std::size_t end = EndOfLine(rest, lineAt);
        const std::string_view line = rest.substr(lineAt, end - lineAt);
        lineAt = end;
        bool back = false;
        // A line is dropped when it equals one put back from this same listing; an equal line in
        // another listing is not affected.
        for (std::size_t i = 0; i < listingLines.size(); ++i)
          if (listingLines[i].first == chunkIndex && listingLines[i].second == line) back = true;
        if (back) continue;
        // Only lines about attachments keep a listing alive. When just the title and blank lines
        // are left, it is dropped with its delimiter.
        if (line.substr(0, 11) == "Attachment ") anyLeft = true;
        rebuilt.append(line);
      }
      // ordinalSoFar is now the number of the first ordinary part after this listing.
      if (anyLeft) listingsLeft.emplace_back(ordinalSoFar, std::move(rebuilt));
      ++chunkIndex;
    }

    std::string out(preamble);
    std::int64_t childNumber = 0;
    std::size_t nextListing = 0;
    auto listingsBefore = [&](std::int64_t ordinalNext) {
      while (nextListing < listingsLeft.size() && listingsLeft[nextListing].first <= ordinalNext)
        out += listingsLeft[nextListing++].second;
    };
    for (Chunk& chunk : placed) {
      // Inserted parts have ordinal -1 and do not bring out a listing, so files restored in front
      // of an ordinary part come before the listing that stood there.
      if (chunk.ordinal >= 0) listingsBefore(chunk.ordinal);
      // Restored parts are counted and listings are not, which gives nested parts their old
      // places. If a file comes back as the second part, a multipart now second in the cleaned
      // message gets "1.3", the place its entries were recorded under.
      ++childNumber;
      if (chunk.restored) {
        out += chunk.bytes;
        continue;
      }
      const std::size_t delimiterEnd = EndOfLine(chunk.bytes, 0);
      out += chunk.bytes.substr(0, delimiterEnd);
      out += Entity(std::string_view(chunk.bytes).substr(delimiterEnd),
                    place + "." + std::to_string(childNumber), false);
    }
    for (const FromListing& one : tnefFiles) {
      if (const std::optional<std::string> part =
              PartOfTnefFile(*one.entry, one.tnefName, LineEndOf(one.delimiter)))
        out += std::string(one.delimiter) + *part;
    }
    // `ordinal` is the number of parts counted above, so this writes the listings that stood after
    // the last of them.
    listingsBefore(ordinal);
    out += closing;
    return out;
  }

  // A message whose whole body was the file: its header block gets the file's content
  // fields back in place of the listing's, and the file is its body.
  std::string WholeMessage(std::string_view header, std::string_view body,
                           const std::string& place) {
    // A single file was the body, so the first line that names a saved file decides.
    std::optional<ListedFile> saved;
    for (std::size_t at = 0; at < body.size() && !saved;) {
      const std::size_t end = EndOfLine(body, at);
      saved = SavedFileOfListingLine(WithoutLineEnd(body.substr(at, end - at)));
      at = end;
    }
    const stores::ManifestEntry* entry = saved ? files_.ByPath(saved->path, messageId_) : nullptr;
    if (entry == nullptr || entry->tnefIndex >= 0 || entry->part != place)
      return std::string(header) + std::string(body);
    const std::optional<std::string> part = PartOfEntry(*entry);
    if (!part) return std::string(header) + std::string(body);
    const std::string_view original = entry->partHeader;
    // In an exact part the recorded header is the start of the bytes, so its length is where the
    // body begins. Otherwise the header was changed for base64 and its end has to be found anew.
    // std::min keeps substr from throwing when the part is shorter.
    const std::string_view restoredBody = std::string_view(*part).substr(
        std::min(part->size(), entry->exact ? original.size() : HeaderBlockEnd(*part)));
    auto others = [](std::string_view block) {
      std::string kept;
      ForEachHeaderField(block, [&](std::string_view field) {
        const HeaderKind kind = ClassifyHeaderLine(field);
        if (kind != HeaderKind::ContentType && kind != HeaderKind::ContentTransferEncoding &&
            kind != HeaderKind::ContentDisposition)
          kept.append(field);
      });
      return kept;
    };
    const std::string_view restoredHeader =
        std::string_view(*part).substr(0, part->size() - restoredBody.size());
    // With the other fields unchanged, the part is already the complete message; for an exact
    // entry that gives the original byte for byte.
    if (others(header) == others(restoredHeader)) return std::string(*part);
    // The message's other fields changed since (a mail program's status): they stay, and
    // the file's content fields take the listing's place.
    std::string rebuilt;
    bool inserted = false;
    ForEachHeaderField(header, [&](std::string_view field) {
      const HeaderKind kind = ClassifyHeaderLine(field);
      const bool content = kind == HeaderKind::ContentType ||
                           kind == HeaderKind::ContentTransferEncoding ||
                           kind == HeaderKind::ContentDisposition;
      // The file's content fields go in once, at the listing's first content field or, failing
      // one, before the blank line that ends the header.
      if (content || WithoutLineEnd(field).empty()) {
        if (!inserted) {
          ForEachHeaderField(restoredHeader, [&](std::string_view own) {
            const HeaderKind ownKind = ClassifyHeaderLine(own);
            if (ownKind == HeaderKind::ContentType ||
                ownKind == HeaderKind::ContentTransferEncoding ||
                ownKind == HeaderKind::ContentDisposition)
              rebuilt.append(own);
          });
          inserted = true;
        }
        // The listing's own content fields are left out, or the message would name two types.
        if (content) return;
      }
      rebuilt.append(field);
    });
    return rebuilt + std::string(restoredBody);
  }

  void Tell(const std::string& text) { result_.told.push_back(text); }
  void Refuse(const std::string& why) {
    // Not reset for the life of the object; RestoreMessage reads it after the walk, which goes on
    // so that further problems are told too.
    refused_ = true;
    Tell(why + "; the message is left as it is");
  }

  const DetachedFiles& files_;
  MessageRestore& result_;
  std::string messageId_;
  bool refused_ = false;
};

}  // namespace

namespace {

// Both kinds of slash count, as a path in the mail may have been written on Windows.
std::string_view LastComponent(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Entries are indexed by bare file name, so ByPath compares just those of the same name. The
// pointers it returns lead into entries_ and are valid as long as this object is.
DetachedFiles::DetachedFiles(std::string folder, std::vector<stores::ManifestEntry> entries)
    : folder_(std::move(folder)), entries_(std::move(entries)) {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    byName_.emplace(std::string(LastComponent(entries_[i].path)), i);
}

const stores::ManifestEntry* DetachedFiles::ByPath(std::string_view path,
                                                   std::string_view messageId) const {
  // Normalising takes out "." and "..", so that "/d/x/../a.pdf" is compared as "/d/a.pdf".
  const std::string wanted = fs::path(std::string(path)).lexically_normal().generic_string();
  const stores::ManifestEntry* best = nullptr;
  const auto [first, last] = byName_.equal_range(LastComponent(wanted));
  for (auto it = first; it != last; ++it) {
    const stores::ManifestEntry& entry = entries_[it->second];
    const std::string& relative = entry.path;
    if (wanted.size() < relative.size() ||
        wanted.compare(wanted.size() - relative.size(), relative.size(), relative) != 0)
      continue;
    // The match must begin at a folder boundary. For "/out/m1/a.pdf" the entry "m1/a.pdf" fits,
    // while "1/a.pdf" is passed over because an "m" stands before it.
    if (wanted.size() > relative.size() && wanted[wanted.size() - relative.size() - 1] != '/')
      continue;
    // Message-IDs part the entries only when both are known; an empty one on either side leaves
    // the path to decide.
    if (!messageId.empty() && !entry.messageId.empty() && entry.messageId != messageId) continue;
    // The longest path that ends the one named; of the same, the latest line (a later run
    // may have saved another file under it).
    if (best == nullptr || best->path.size() <= relative.size()) best = &entry;
  }
  return best;
}

// Built from the folder given for this run and not from the path in the mail, so the files are
// found after their folder was moved.
std::string DetachedFiles::PathOf(const stores::ManifestEntry& entry) const {
  return (fs::path(folder_) / entry.path).string();
}

MessageRestore RestoreMessage(std::string_view message, const DetachedFiles& files) {
  MessageRestore result;
  MessageRestorer restorer(files, result);
  std::string bytes = restorer.Entity(message, "1", true);
  if (restorer.Refused()) {
    // The rebuilt bytes are not handed over and the counts go back to 0, while the told lines
    // remain to explain why.
    result.outcome = MessageRestore::Outcome::Refused;
    result.restored = 0;
    result.exact = 0;
  } else if (result.restored > 0) {
    result.outcome = MessageRestore::Outcome::Restored;
    result.bytes = std::move(bytes);
  }
  return result;
}

std::string PathOfFileUrl(std::string_view url) {
  constexpr std::string_view kScheme = "file://";
  // The scheme is compared without regard to case. An empty result means that the URL names no
  // file, as for an https address.
  if (url.size() < kScheme.size() || AsciiLowerCopy(url.substr(0, kScheme.size())) != kScheme)
    return "";
  std::string path;
  AppendHexUnescaped(url.substr(kScheme.size()), '%', path);
  // file:///C:/... names a drive.
  if (path.size() > 3 && path[0] == '/' && path[2] == ':') path.erase(0, 1);
  return path;
}

std::size_t HeaderBlockEnd(std::string_view entity) {
  for (std::size_t at = 0; at < entity.size();) {
    const std::size_t end = EndOfLine(entity, at);
    // The blank line belongs to the header block, so header and body joined give the entity back.
    // An entity without one is all header and has an empty body.
    if (WithoutLineEnd(entity.substr(at, end - at)).empty()) return end;
    at = end;
  }
  return entity.size();
}

std::string Base64Lines(std::string_view bytes, std::size_t lineLength, std::string_view lineEnd) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (lineLength < 4) lineLength = kFreshLineLength;
  // Rounded down to whole groups of four digits, 75 to 72 for instance. The length is tested for
  // equality after each group below, and would otherwise be stepped over.
  lineLength -= lineLength % 4;
  std::string out;
  out.reserve(bytes.size() / 3 * 4 + bytes.size() / 57 * lineEnd.size() + 8);
  std::size_t onLine = 0;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - at);
    // The cast to unsigned char comes first, since a byte from 0x80 up in a signed char would
    // spread its sign over the other bits.
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 16;
    if (n > 1) group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    if (n > 2) group |= static_cast<unsigned char>(bytes[at + 2]);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    // Missing input bytes become padding: the single byte "M" (0x4D) gives the values 19 and 16,
    // then two signs, "TQ==".
    out += n > 1 ? kDigits[(group >> 6) & 63] : '=';
    out += n > 2 ? kDigits[group & 63] : '=';
    onLine += 4;
    if (onLine == lineLength) {
      out += lineEnd;
      onLine = 0;
    }
  }
  // A short last line gets its line end here; a full one already has it. At 76 digits a line, 57
  // bytes make one full line with one line end, 58 bytes add a line of four characters, and empty
  // input gives an empty string.
  if (onLine > 0) out += lineEnd;
  return out;
}

}  // namespace vantrel::batch
