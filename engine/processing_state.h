// The one record of engine state between two events. Everything the engine needs to go on
// after returning to the event loop at an attachment lives here and in the read position
// of the mail file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "decision_choice.h"
#include "line_stream.h"
#include "settings_store.h"
#include "window_port.h"

namespace vantrel {

// Where the run stands (docs/engine.md has the run's and the walk's state tables).
enum class RunState { Choosing, Checking, Walking, Waiting, Ended, Closed };

// Where the walk goes on from: the steps of its one loop (see walker.cpp).
enum class WalkStep : std::int32_t {
  FileStart,      // LineBuffer holds the first line of the file
  MessageHeader,  // LineBuffer holds the first line of a header block
  PartHeader,     // PartHeaderBuffer holds the delimiter line that opened the part
  AtDelimiter,    // EndingLine holds a delimiter line of Boundary that ended a body
  Waiting,        // stopped at an attachment
  Finished,       // the run has ended
};

// How the run finished, for front ends that report it (the batch tool's exit status).
enum class RunOutcome {
  Running,
  NoFileChosen,
  OpenFailed,       // the mail file could not be opened, or the new file not created
  RefusedSameFile,  // the new file would be the mail file itself
  FormatError,      // the first line is no message separator
  Completed,        // "End of process": the new file is complete
  StreamFailed,     // a read or write error stopped the run; the new file is incomplete
  Cancelled,        // the user confirmed Cancel
};

// The removed-attachments listing of one multipart (or of a message whose whole body was
// removed).
struct TracerState {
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

// What takes the place of a removed attachment: the removed-attachments listing of its
// multipart, or the part Thunderbird itself leaves (thunderbird_placeholder.h).
enum class PlaceholderStyle { Listing, Thunderbird };

// Where a part stands in its message, as mail readers number the parts: the top-level
// message's body is "1", the parts of a multipart numbered N are N.1, N.2, ..., and the body
// of a forwarded mail numbered N takes N itself.
struct PartPosition {
  std::string MultipartNumber = "1";  // of the multipart being walked
  std::string MultipartType;          // its type, lower case ("multipart/mixed")
  std::int32_t PartsOpened = 0;       // its parts opened so far
};

// A multipart, or a forwarded mail, that encloses the part being walked.
struct EnclosingPart {
  std::string Boundary;
  TracerState Tracer;
  bool Untouchable = false;
  bool IsDigest = false;
  std::int32_t NestingDepth = 0;
  PartPosition Position;
};

struct ProcessingState {
  ProcessingState(WindowPort& window, SettingsStore& settings)
      : Window(window), Settings(settings) {}
  ProcessingState(const ProcessingState&) = delete;
  ProcessingState& operator=(const ProcessingState&) = delete;

  WindowPort& Window;
  SettingsStore& Settings;

  // The line stream holds LineBuffer, LineLength, BytesConsumed, MailFile and NewFile.
  LineStream Stream;
  std::int64_t MailFileSize = 0;
  std::int64_t MailsProcessed = 0;
  std::int32_t UtcOffsetHours = 0;
  std::int32_t UtcOffsetMinutes = 0;

  std::string MailFilePath;
  std::string NewFilePath;
  // Set by a front end that only lists the attachments (vantrel-batch --list): the new
  // file is not created and everything the engine writes is discarded.
  bool DiscardNewFile = false;
  // Set by a front end that tells what a run would do (vantrel-batch --dry-run): the walk
  // and every decision go as in a real run, but the new file is only counted and detached
  // files are not written.
  bool DryRun = false;
  // Set by a front end that saves a file once however often it comes (vantrel-batch
  // --detach): called with the path of each file just saved, it returns the path of the
  // file that holds those bytes, which is another only when an identical file was already
  // there and the one just saved has been removed again.
  std::function<std::string(const std::string& savedPath)> FileHoldingSavedBytes;
  // Set by a front end that keeps the pictures of HTML texts (vantrel-batch --keep-inline):
  // the "cid:" addresses of the current top-level message's HTML parts are noted in
  // ContentIdsShown as the walk passes them (inline_parts.h).
  bool NotesContentIds = false;
  std::vector<std::string> ContentIdsShown;
  PlaceholderStyle Placeholders = PlaceholderStyle::Listing;
  // The date Thunderbird's parts carry (AlteredDate), set by the front end at the start.
  std::string PlaceholderDate;
  // Set by a front end that walks one message stored in a file of its own (a Maildir or MH
  // message, a message downloaded from a server): the file begins with the header block, no
  // line is taken for a message separator, and the expunged mark is not read, since the
  // store keeps its own flags.
  bool OneMessageFile = false;
  // Cleared by a front end that shows no pictures (vantrel-batch): image attachments are
  // then decoded only when they are detached, like any other.
  bool ShowsPreviews = true;

  // The multipart being walked: its delimiter text ("--" and the boundary; empty inside a
  // forwarded mail that is no multipart), and its listing of removed attachments.
  std::string Boundary;
  TracerState Tracer;
  // Inside multipart/signed or multipart/encrypted: everything passes through unoffered.
  bool Untouchable = false;
  // A multipart/digest, whose parts without a Content-Type are messages.
  bool IsDigest = false;
  PartPosition Position;
  // The multiparts and forwarded mails around the one being walked, innermost last.
  std::vector<EnclosingPart> BoundaryStack;
  // Forwarded mails around the part being walked (0 at the top level).
  std::int32_t NestingDepth = 0;
  // Scratch for header texts being decoded (the walker's working copy of a line).
  std::string CurrentLine;
  // The line that ended the body just walked (a delimiter or a message separator), and for
  // a delimiter whose multipart it belongs to (0: Boundary; n: the n-th enclosing one).
  std::string EndingLine;
  std::size_t DelimiterLevel = 0;
  std::string HeaderBuffer;
  std::string PartHeaderBuffer;
  bool MessageDeleted = false;
  // The current top-level message already counted in SignedMessagesWithNamedParts.
  bool SignedNamedPartCounted = false;

  // The attachment on display.
  std::string AttachmentName;
  std::string AttachmentExtension;
  bool IsBase64 = false;
  bool IsQuotedPrintable = false;
  // The attachment is the whole body of a message: PartHeaderBuffer holds the message's
  // header block, and a removal leaves the listing as the message's body.
  bool IsWholeMessage = false;
  // A forwarded mail offered as a file: Keep walks into it and offers what it holds, unless
  // it is in base64.
  bool IsForwardedMail = false;
  // The name its file is saved under: the attachment's name or, for an untitled part, the
  // name mail readers show with an extension from its type ("Part 1.2.pdf").
  std::string SaveFileName;
  DecisionChoice Choice = DecisionChoice::Keep;
  std::vector<std::uint8_t> DecodedData;
  std::int64_t MailSizeKB = 0;
  std::int64_t FileSizeKB = 0;
  // The measured body: the offsets of its first line and of the line after it.
  std::int64_t BodyStart = 0;
  std::int64_t BodyEnd = 0;

  std::string SaveFolder;
  int BusySteps = 0;
  // Messages with named parts inside multipart/signed or multipart/encrypted, which pass
  // through unoffered (a removal would break the signature).
  std::int64_t SignedMessagesWithNamedParts = 0;

  WalkStep Step = WalkStep::MessageHeader;
  // Length of the delimiter line at the start of PartHeaderBuffer (0 when there is none).
  std::size_t PartDelimiterLength = 0;
  // Lines of the body on display, what ended it, and whether DecodedData holds it decoded.
  std::int64_t BodyLines = 0;
  bool BodyEndsAtDelimiter = false;
  bool BodyDecoded = false;
  // The attachment on display could not be decoded into memory: Keep and Delete only.
  bool DetachUnavailable = false;
  // Decoded attachments larger than this are not held in memory (a seam for tests).
  std::int64_t MaxDecodedBytes = std::numeric_limits<std::int64_t>::max();

  RunState State = RunState::Choosing;
  RunOutcome Outcome = RunOutcome::Running;
};

}  // namespace vantrel
