// The one record of engine state between two events. Everything the engine needs to go on
// after returning to the event loop at an attachment lives here and in the read position
// of the mail file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "decision_choice.h"
#include "line_stream.h"
#include "settings_store.h"
#include "window_port.h"

namespace vantrel {

// Where the run stands (see the run's state table).
enum class RunState { Choosing, Checking, Walking, Waiting, Ended, Closed };

// Where the walk goes on from: the steps of its one loop (see walker.cpp).
enum class WalkStep : std::int32_t {
  MessageHeader,  // LineBuffer holds the first line of a header block
  PartHeader,     // PartHeaderBuffer holds the delimiter line that opened the part
  PassedThrough,  // a part was copied; CurrentLine holds the line that ended its body
  Decided,        // the decision was carried out; CurrentLine holds the line after the body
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
  // Cleared by a front end that shows no pictures (vantrel-batch): image attachments are
  // then decoded only when they are detached, like any other.
  bool ShowsPreviews = true;

  std::string Boundary;
  std::vector<std::string> BoundaryStack;
  std::int32_t NestingDepth = 0;
  std::string CurrentLine;
  std::string HeaderBuffer;
  std::string PartHeaderBuffer;
  bool MessageDeleted = false;
  bool IsMultipart = false;
  bool TracerStarted = false;
  std::string TracerText;

  // The attachment on display.
  std::string AttachmentName;
  std::string AttachmentExtension;
  bool IsBase64 = false;
  bool IsForwardedPart = false;
  DecisionChoice Choice = DecisionChoice::Keep;
  std::vector<std::uint8_t> DecodedData;
  std::int64_t MailSizeKB = 0;
  std::int64_t FileSizeKB = 0;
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
  // The delimiter line that opened the first attachment removed from the current
  // multipart; it opens the removed-attachments part in its place.
  std::string TracerOpening;
  // Lines of the base64 body on display, and whether DecodedData holds it decoded yet.
  std::int64_t BodyLines = 0;
  bool BodyDecoded = false;
  // The attachment on display could not be decoded into memory: Keep and Delete only.
  bool DetachUnavailable = false;
  // Decoded attachments larger than this are not held in memory (a seam for tests).
  std::int64_t MaxDecodedBytes = std::numeric_limits<std::int64_t>::max();

  RunState State = RunState::Choosing;
  RunOutcome Outcome = RunOutcome::Running;
};

}  // namespace vantrel
