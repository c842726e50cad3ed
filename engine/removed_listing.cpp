#include "removed_listing.h"

#include "header_fields.h"
#include "header_kind.h"
#include "utf8.h"

namespace vantrel {

namespace {

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string ListingHeaderLines(const RemovedListing& listing) {
  std::string lines(kListingHeaderLines);
  if (!listing.NonAscii) return lines;
  lines.replace(0, std::string_view("Content-Type: text/plain;").size(),
                "Content-Type: text/plain; charset=UTF-8;");
  const std::size_t seven = lines.find("7bit");
  lines.replace(seven, 4, "8bit");
  return lines;
}

// The header block of a message whose whole body is removed: every field but the three
// that describe the body, the listing's own in the place of the first of them.
void HoldMessageHeader(ProcessingState& state) {
  RemovedListing& listing = state.Frame.Listing;
  listing.HeaderBefore.clear();
  listing.HeaderAfter.clear();
  bool replaced = false;
  ForEachHeaderField(state.PartHeaderBuffer, [&](std::string_view field) {
    const HeaderKind kind = ClassifyHeaderLine(field);
    if (kind == HeaderKind::ContentType || kind == HeaderKind::ContentTransferEncoding ||
        kind == HeaderKind::ContentDisposition) {
      replaced = true;
      return;
    }
    // The empty line that ends the block always comes after the listing's fields. It is
    // nothing but a line end: a line of a lone CR before it is a line of the block.
    const bool blockEnd =
        static_cast<std::size_t>(LineStream::LineEndLengthOf(field)) == field.size();
    (replaced || blockEnd ? listing.HeaderAfter : listing.HeaderBefore).append(field);
  });
  listing.WholeMessage = true;
}

void WriteListing(LineStream& stream, const RemovedListing& listing, std::string_view boundary) {
  if (!listing.Started) return;
  if (listing.WholeMessage) {
    stream.WriteNewFile(listing.HeaderBefore);
    stream.WriteAddedText(ListingHeaderLines(listing));
    stream.WriteNewFile(listing.HeaderAfter);
    stream.WriteAddedText(kListingTitle.substr(1));
  } else {
    if (listing.Opening.empty()) {
      stream.WriteAddedText(boundary);
      stream.WriteAddedText("\n");
    } else {
      stream.WriteNewFile(listing.Opening);
    }
    stream.WriteAddedText(ListingHeaderLines(listing));
    stream.WriteAddedText(kListingTitle);
  }
  stream.WriteAddedText(listing.Text);
  stream.WriteAddedText("\n\n");
}

}  // namespace

void WritePartHeader(ProcessingState& state) {
  state.Stream.WriteNewFile(state.PartHeaderBuffer);
  state.PartHeaderBuffer.clear();
  state.PartDelimiterLength = 0;
}

void DropAttachmentPart(ProcessingState& state) {
  if (state.Attachment.IsWholeMessage) {
    HoldMessageHeader(state);
  } else if (!state.Frame.Listing.Started && state.Frame.Listing.Opening.empty()) {
    state.Frame.Listing.Opening = state.PartHeaderBuffer.substr(0, state.PartDelimiterLength);
  }
  state.PartHeaderBuffer.clear();
  state.PartDelimiterLength = 0;
}

void AppendListingLine(ProcessingState& state, std::string_view action, std::string_view folder,
                       std::string_view fileName) {
  RemovedListing& listing = state.Frame.Listing;
  listing.Started = true;
  listing.Text += "\nAttachment \"";
  listing.Text += state.Attachment.Name;
  listing.Text += "\" was ";
  listing.Text += action;
  // A folder's name may hold line ends, which must not begin a line of their own here.
  std::string shownFolder(folder);
  MaskControlCharacters(shownFolder);
  listing.Text += shownFolder;
  if (!fileName.empty()) {
    std::string shownName(fileName);
    MaskControlCharacters(shownName);
    listing.Text += " as \"" + shownName + "\"";
  }
  if (!folder.empty()) listing.Text += " and removed from mail";
  if (!IsAscii(state.Attachment.Name) || !IsAscii(folder) || !IsAscii(fileName))
    listing.NonAscii = true;
}

void WritePendingListing(ProcessingState& state) {
  WriteListing(state.Stream, state.Frame.Listing, state.Frame.Boundary);
  state.Frame.Listing = {};
}

void WriteAllPendingListings(ProcessingState& state) {
  WritePendingListing(state);
  while (!state.Enclosing.empty()) {
    WalkFrame& outer = state.Enclosing.back();
    WriteListing(state.Stream, outer.Listing, outer.Boundary);
    state.Enclosing.pop_back();
  }
}

void WriteWhatIsHeld(ProcessingState& state) {
  LineStream& stream = state.Stream;
  // At the end of the mail a listing follows the last line, which may lack its line end;
  // the part must open on a line of its own.
  auto write = [&stream](const RemovedListing& listing, std::string_view boundary) {
    if (!listing.Started) return;
    if (!stream.NewFileAtLineStart()) stream.WriteAddedText("\n");
    WriteListing(stream, listing, boundary);
  };
  if (!state.MessageDeleted) stream.WriteNewFile(state.HeaderBuffer);
  state.HeaderBuffer.clear();
  // The listing goes before a part header that the end of the mail cut short.
  write(state.Frame.Listing, state.Frame.Boundary);
  state.Frame.Listing = {};
  WritePartHeader(state);
  for (auto outer = state.Enclosing.rbegin(); outer != state.Enclosing.rend(); ++outer) {
    write(outer->Listing, outer->Boundary);
    outer->Listing = {};
  }
}

}  // namespace vantrel
