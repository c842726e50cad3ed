// A winmail.dat (application/ms-tnef): read through the run's TnefReader, offered as the
// files it holds, and written anew as plain MIME once one of them is removed: a multipart of
// its own in its place with the message's text from it (text/html, else text/rtf, else
// text/plain), the kept files as base64 attachments, and the listing or Thunderbird's parts
// for the removed ones. While nothing is removed nothing is written: kept whole, it stays
// byte for byte.
#pragma once

#include "attachment_part.h"
#include "processing_state.h"

namespace vantrel {

// A winmail.dat: base64, of TNEF's type or named so.
bool IsTnefPart(const PartInfo& info);
// The part is a winmail.dat that the run can read (a reader is set).
bool IsReadableTnefPart(const ProcessingState& state, const PartInfo& info);
// What is offered of a winmail.dat read: its files, unless the walk passes it through
// untouched (a calendar item, or one that holds no file).
bool OffersFiles(const TnefContents& contents);
// A file inside as it is offered: its name ("Untitled Attachment" without one), and its
// sizes in the mail (as base64) and on disk.
std::string TnefFileName(const TnefFile& file);
std::int64_t TnefFileMailKB(const TnefFile& file);
std::int64_t TnefFileKB(const TnefFile& file);
// The bytes the attachment on display takes in the mail file: its body's, or for a file of
// a winmail.dat, its share of the winmail.dat's base64.
std::int64_t MailBytesOnDisplay(const ProcessingState& state);
// Reads the measured winmail.dat on display. False when it is to pass through untouched,
// never offered (a calendar item, or one that holds no file); otherwise it is offered: with
// its files (Attachment.HoldsFiles), or whole when it could not be read, which is told.
bool ReadTnefPart(ProcessingState& state);

// Keep of a winmail.dat that holds files: offers the first of them.
void OpenTnefPart(ProcessingState& state);
// A file of the open winmail.dat is being removed: from here on the part is written anew
// (its multipart's start, the text, and the files kept before this one).
void StartTnefRewrite(ProcessingState& state);
// Keep of the file on display.
void KeepTnefFile(ProcessingState& state);
// After a decision on a file: offers the next file, true; false when none is left.
bool OfferNextTnefFile(ProcessingState& state);
// Closes the winmail.dat once each file is decided: the multipart written anew is ended
// with its listing, and the winmail.dat's own part is on display again (Attachment,
// PartHeaderBuffer) for its body to be passed or copied. Returns whether it was written anew.
bool CloseTnefPart(ProcessingState& state);

}  // namespace vantrel
