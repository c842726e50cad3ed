// What the run tells its front end. The engine reports what it finds and does to one
// listener and knows nothing of how it is shown: the window's presenter turns the events
// into controls and dialogs, the batch tool into rows and messages, tests record them.
//
// Texts are UTF-8: header texts and names decoded from whatever the mail file holds. Paths
// are in the platform's own encoding (UTF-8 on Linux).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decision_choice.h"
#include "display_texts.h"

namespace vantrel {

// How the run finished, for front ends that report it (the batch tool's exit status).
enum class RunOutcome {
  Running,
  NoFileChosen,
  OpenFailed,       // the mail file could not be opened, or the new file not created
  RefusedSameFile,  // the new file would be the mail file itself
  FormatError,      // the first line is no message separator
  Completed,        // the new file is complete
  StreamFailed,     // a read or write error stopped the run; the new file is incomplete
  Cancelled,        // the user confirmed Cancel
};

// Something the user must be told, with a caption and a text of its own.
enum class NoticeKind {
  FileError,           // the mail file or the new file cannot be used
  FormatError,         // the first line is no message separator
  ProcessingStopped,   // a read or write error stopped the run
  AttachmentTooLarge,  // an attachment cannot be decoded in memory: Keep or Delete only
  CancelWriteFailed,   // after a confirmed Cancel the new file could not be written
  TnefNotRead,         // a winmail.dat could not be read: it is offered as one file
};

// A notice that stops nothing: the run goes on with the attachment on display.
inline bool IsWarning(NoticeKind kind) {
  return kind == NoticeKind::AttachmentTooLarge || kind == NoticeKind::TnefNotRead;
}

struct Notice {
  NoticeKind kind = NoticeKind::FileError;
  std::string caption;
  std::string text;
  // The cause alone, where the text holds one (the system's message, "It is a folder, not a
  // file."), for a front end that tells it in words of its own.
  std::string reason;
};

// A message's header block was read. Only a top-level message carries its texts; one that a
// separator opens is counted (a forwarded mail's header block has number 0).
struct MessageFound : DisplayTexts {
  bool topLevel = false;
  std::int64_t number = 0;
};

enum class BodyEncoding { AsItStands, Base64, QuotedPrintable };

// An attachment the walk stopped at: the run waits for a decision on it.
struct AttachmentFound {
  std::int64_t message = 0;  // the top-level message it belongs to
  std::string name;
  std::string extension;  // all after the name's first dot, lower case
  // The name its file is saved under: the name or, for an untitled part, the name mail
  // readers show (its position in the message) with an extension from its type.
  std::string saveName;
  std::int64_t mailSizeKB = 0;
  std::int64_t fileSizeKB = 0;
  BodyEncoding encoding = BodyEncoding::AsItStands;
  // False when it could not be decoded into memory: Keep and Delete only.
  bool canDetach = true;
  bool inForwardedMail = false;
  // It is a forwarded mail itself: keeping it walks into it and offers what it holds (one
  // in base64 or quoted-printable is kept as it stands).
  bool isForwardedMail = false;
  // It is a winmail.dat that was read: keeping it offers the files it holds.
  bool holdsFiles = false;
  // Keeping it offers what it holds, so a filter takes it whole only by its own extension.
  bool IsWalkedInto() const { return isForwardedMail || holdsFiles; }
};

// What became of the attachment the run waited at: the choice carried out.
struct AttachmentDecision {
  DecisionChoice choice = DecisionChoice::Keep;
  std::string savedTo;  // Detach: the file written
};

enum class PictureKind { Bitmap, Jpeg };

// What a longer piece of work is about while the front end cannot be served.
enum class BusyWith {
  Measuring,  // a base64 body is measured
  Decoding,   // a base64 body is decoded (for a preview or into its file)
  Copying,    // a part is passed through
};

struct RunEnd {
  RunOutcome outcome = RunOutcome::Running;
  std::int64_t messages = 0;
  // Messages with named parts inside multipart/signed or multipart/encrypted, which were
  // passed through untouched.
  std::int64_t sealedMessagesWithNamedParts = 0;
};

// Every callback does nothing unless a front end wants it. The engine calls them in the
// order the walk meets things, and does not return to the event loop in between: Progress
// and BusyStep are the moments at which a front end may show where the run is.
class WalkListener {
 public:
  virtual ~WalkListener() = default;

  // Both files are open; the format check and the walk follow.
  virtual void FilesOpened() {}
  virtual void MessageBegins(const MessageFound&) {}
  // A part begins (also a message whose whole body is one named part).
  virtual void PartBegins(bool /*inForwardedMail*/) {}
  // The part's header block is read; it may name a file.
  virtual void PartHeaderRead(const std::optional<std::string>& /*name*/) {}
  virtual void AttachmentOffered(const AttachmentFound&) {}
  // The choice was carried out; the walk goes on from here.
  virtual void AttachmentDecided(const AttachmentDecision&) {}
  // The decoded picture of the attachment on display. `data` stays alive and unchanged until
  // the next part begins, so the front end may keep a reference to it.
  virtual void PictureDecoded(PictureKind, const std::vector<std::uint8_t>& /*data*/) {}
  virtual void BusyBegins(BusyWith) {}
  virtual void BusyStep(std::int64_t /*readPosition*/) {}
  virtual void BusyEnds() {}
  virtual void Progress(std::int64_t /*readPosition*/) {}
  virtual void Noticed(const Notice&) {}
  // The run has ended; nothing follows.
  virtual void RunEnded(const RunEnd&) {}
};

}  // namespace vantrel
