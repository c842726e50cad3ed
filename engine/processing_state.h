// The one record of engine state between two events. Everything the engine needs to go on
// after returning to the event loop at an attachment lives here and in the read position
// of the mail file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "line_stream.h"
#include "tnef_reader.h"
#include "walk_events.h"

namespace vantrel {

// Where the run stands (docs/engine.md has the run's and the walk's state tables).
enum class RunState { Choosing, Checking, Walking, Waiting, Ended, Closed };

// Where the walk goes on from: the steps of its one loop (see walker.cpp).
enum class WalkStep : std::int32_t {
  FileStart,      // the current line is the first line of the file
  MessageHeader,  // the current line is the first line of a header block
  PartHeader,     // PartHeaderBuffer holds the delimiter line that opened the part
  AtDelimiter,    // EndingLine holds a delimiter line of the frame that ended a body
  Waiting,        // stopped at an attachment
  Finished,       // the run has ended
};

// The removed-attachments listing of one multipart (or of a message whose whole body was
// removed).
struct RemovedListing {
  bool Started = false;
  // The listing lines, each beginning with its LF.
  std::string Text;
  // A name or folder outside ASCII: the part declares UTF-8.
  bool NonAscii = false;
  // A message whose whole body was removed: its header block around the listing's fields.
  bool WholeMessage = false;
  std::string HeaderBefore;
  std::string HeaderAfter;
  // The delimiter line that opened the first attachment removed from the multipart; it
  // opens the removed-attachments part in its place.
  std::string Opening;
};

// Where a part stands in its message, as mail readers number the parts: the top-level
// message's body is "1", the parts of a multipart numbered N are N.1, N.2, ..., and the body
// of a forwarded mail numbered N takes N itself.
struct PartPosition {
  std::string MultipartNumber = "1";  // of the multipart being walked
  std::string MultipartType;          // its type, lower case ("multipart/mixed")
  std::int32_t PartsOpened = 0;       // its parts opened so far
};

// A frame of the walk: a multipart, or a forwarded mail, with what holds inside it. The one
// being walked is ProcessingState::Frame; those around it wait on ProcessingState::Enclosing.
struct WalkFrame {
  // "--" and the boundary of the multipart; empty in a forwarded mail that is no multipart,
  // and in a top-level message that is none.
  std::string Boundary;
  // The multipart's listing of removed attachments.
  RemovedListing Listing;
  // Inside multipart/signed or multipart/encrypted: everything passes through unoffered.
  bool Sealed = false;
  // A multipart/digest, whose parts without a Content-Type are messages.
  bool IsDigest = false;
  // Forwarded mails around the part being walked (0 at the top level).
  std::int32_t ForwardDepth = 0;
  PartPosition Position;
};

// The attachment on display and its measured body.
struct AttachmentOnDisplay {
  std::string Name;
  // All after the name's first dot, in lower case.
  std::string Extension;
  bool IsBase64 = false;
  bool IsQuotedPrintable = false;
  // The attachment is the whole body of a message: PartHeaderBuffer holds the message's
  // header block, and a removal leaves the listing as the message's body.
  bool IsWholeMessage = false;
  // A forwarded mail offered as a file: Keep walks into it and offers what it holds, unless
  // it is in base64 or quoted-printable (then Keep copies it as it stands).
  bool IsForwardedMail = false;
  // The name its file is saved under: the attachment's name or, for an untitled part, the
  // name mail readers show (its position in the message) with an extension from its type.
  std::string SaveFileName;
  // A winmail.dat whose files were read: Keep offers each file it holds in turn.
  bool HoldsFiles = false;
  // It could not be decoded into memory: Keep and Delete only.
  bool DetachUnavailable = false;
  // The decoded bytes (once needed), whether they are there, and the sizes reported.
  std::vector<std::uint8_t> DecodedData;
  bool BodyDecoded = false;
  std::int64_t MailSizeKB = 0;
  std::int64_t FileSizeKB = 0;
  // The measured body: the offsets of its first line and of the line after it, its lines,
  // and whether a delimiter ended it.
  std::int64_t BodyStart = 0;
  std::int64_t BodyEnd = 0;
  std::int64_t BodyLines = 0;
  bool BodyEndsAtDelimiter = false;
};

// A winmail.dat kept, whose files are offered one by one (tnef_part.h). Until one of them
// is removed nothing is written; from then on the part is written anew as plain MIME, a
// multipart of its own, and each later file is written as it is decided.
struct TnefOnDisplay {
  bool Open = false;
  TnefContents Contents;
  std::size_t Next = 0;  // the file on display
  bool Rewriting = false;
  std::string Boundary;  // of the multipart written in its place
  // The winmail.dat itself, as it was offered: its measured body and its header block.
  AttachmentOnDisplay Part;
  std::string PartHeader;
  std::size_t PartDelimiterLength = 0;
};

// What takes the place of a removed attachment: the removed-attachments listing of its
// multipart, or the part Thunderbird itself leaves (thunderbird_placeholder.h).
enum class PlaceholderStyle { Listing, Thunderbird };

// What a front end sets before the run starts.
struct RunOptions {
  // Only the attachments are listed (vantrel-batch --list): the new file is not created and
  // everything the engine writes is discarded.
  bool DiscardNewFile = false;
  // Set by a front end that walks one message stored in a file of its own (a Maildir or MH
  // message, a message downloaded from a server): the file begins with the header block, no
  // line is taken for a message separator, and the expunged mark is not read, since the
  // store keeps its own flags.
  bool OneMessageFile = false;
  // Set by a front end that has the new file written elsewhere than beside the mail file: a
  // message of a folder store is written in the store's scratch place, since beside it a
  // mail program would take the new file for a message.
  std::string NewFilePathWanted;
  // Set by a front end that walks a file it listed in a folder others may write: the file
  // is read only when it is no link and still the file listed (its identity, if given),
  // and the new file, a scratch file, is created anew where nothing has that name.
  bool MailFileNoFollow = false;
  platform::FileIdentity MailFileIdentity;
  bool NewFileExclusive = false;
  // Set by a front end that holds the mail in memory (a message downloaded from a server):
  // it is walked where it lies, MailFilePath only names it, and it must outlast the run. A
  // file detached from it is open to its owner alone, as the mail is nobody else's.
  std::optional<std::string_view> MailBytes;
  // Set by a front end that takes the new file's bytes in memory (a server's store appends
  // them as they are): nothing is written to the disk, NewFilePath only names it.
  std::string* NewBytes = nullptr;
  // Set by a front end that never writes into a new file left by an earlier run (the
  // window): a new file that is there already is left alone and the run does not start.
  bool NewFileMustBeNew = false;
  // Cleared by a front end that flushes the new file to the disk itself when it keeps it (a
  // folder store's message, whose new file is mostly dropped as unchanged).
  bool SyncNewFileToDisk = true;
  // Cleared by a front end that shows no pictures (vantrel-batch): image attachments are
  // then decoded only when they are detached, like any other.
  bool ShowsPreviews = true;
  // Decoded attachments larger than this are not held in memory (a seam for tests).
  std::int64_t MaxDecodedBytes = std::numeric_limits<std::int64_t>::max();
  // Tells what a run would do (vantrel-batch --dry-run): the walk and every decision go as
  // in a real run, but the new file is only counted and detached files are not written.
  bool DryRun = false;
  // Saves a file once however often it comes (vantrel-batch --save-once): called with the
  // path of each file just saved, it returns the path of the file that holds those bytes,
  // which is another only when an identical file was already there and the one just saved
  // has been removed again.
  std::function<std::string(const std::string& savedPath)> FileHoldingSavedBytes;
  PlaceholderStyle Placeholders = PlaceholderStyle::Listing;
  // The date Thunderbird's parts carry (AlteredDate).
  std::string PlaceholderDate;
  // Keeps the pictures of HTML texts (vantrel-batch --keep-inline): the "cid:" addresses of
  // the current top-level message's HTML parts are noted in ContentIdsShown as the walk
  // passes them (inline_parts.h).
  bool NotesContentIds = false;
  // Reads winmail.dat (application/ms-tnef) attachments, so that the files inside are
  // offered in their place; none: a winmail.dat is offered as one file.
  std::shared_ptr<const TnefReader> TnefFiles;
};

struct ProcessingState {
  explicit ProcessingState(WalkListener& listener) : Listener(listener) {}
  ProcessingState(const ProcessingState&) = delete;
  ProcessingState& operator=(const ProcessingState&) = delete;

  WalkListener& Listener;
  RunOptions Options;

  // The line stream holds the current line, the read position and both files.
  LineStream Stream;
  std::int64_t MailFileSize = 0;
  std::int64_t MailsProcessed = 0;
  std::int32_t UtcOffsetHours = 0;
  std::int32_t UtcOffsetMinutes = 0;

  std::string MailFilePath;
  // The mail file's permission bits: a file detached from it is made no more open to others.
  unsigned MailFilePermissions = 0666;
  std::string NewFilePath;

  WalkStep Step = WalkStep::MessageHeader;
  WalkFrame Frame;
  // The frames around the one being walked, innermost last.
  std::vector<WalkFrame> Enclosing;
  // The line that ended the body just walked (a delimiter or a message separator), and for
  // a delimiter whose frame it belongs to (0: Frame; n: the n-th enclosing one).
  std::string EndingLine;
  std::size_t DelimiterLevel = 0;
  std::string HeaderBuffer;
  std::string PartHeaderBuffer;
  // Length of the delimiter line at the start of PartHeaderBuffer (0 when there is none).
  std::size_t PartDelimiterLength = 0;
  bool MessageDeleted = false;
  // The current top-level message already counted in SignedMessagesWithNamedParts.
  bool SignedNamedPartCounted = false;
  // Messages with named parts inside multipart/signed or multipart/encrypted, which pass
  // through unoffered (a removal would break the signature).
  std::int64_t SignedMessagesWithNamedParts = 0;

  AttachmentOnDisplay Attachment;
  TnefOnDisplay Tnef;
  // With Options.NotesContentIds: the cid: addresses of the current message's HTML parts.
  std::vector<std::string> ContentIdsShown;

  RunState State = RunState::Choosing;
  RunOutcome Outcome = RunOutcome::Running;
};

}  // namespace vantrel
