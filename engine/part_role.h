// What the walk does with a body, decided from its header block alone: the rules by which
// the engine tells an attachment from the message's own text and pictures, a forwarded mail
// from a file, and a signed message's parts from parts it may change. The walk follows them,
// and so does anything that sees a message's structure without walking its bytes.
#pragma once

#include <string>
#include <string_view>

#include "attachment_part.h"
#include "processing_state.h"

namespace vantrel {

enum class BodyRole {
  Multipart,      // its parts are walked
  ForwardedMail,  // a message/rfc822 that is walked into, never offered as a file
  PassedThrough,  // the message's own text, a placeholder, or a part a signature covers
  Attachment,     // offered under its name
  Untitled,       // offered under the name mail readers show for it (UntitledPartName)
};

struct BodyDecision {
  BodyRole role = BodyRole::PassedThrough;
  // A named part (or an S/MIME block) that a signature or an encryption covers: passed
  // through untouched, and the message is counted among those that hold one.
  bool sealedNamedPart = false;
};

// The body of a message, top-level or forwarded, whose header block `info` was read from.
// `sealed`: the message lies inside a multipart/signed or multipart/encrypted.
BodyDecision DecideMessageBody(const PartInfo& info, bool sealed);

// A part of the multipart at `position`, whose header block `info` was read from. A part
// without a Content-Type in a multipart/digest (`inDigest`) is a message: `info.Type` is set
// so.
BodyDecision DecidePart(PartInfo& info, const PartPosition& position, bool sealed, bool inDigest);

// The name mail readers show for an untitled part ("Part 1.2"), its extension from its type
// ("pdf", or "" for a type without a common one), and the name its file is saved under.
struct UntitledPartName {
  std::string name;
  std::string extension;
  std::string saveName;
};
UntitledPartName NameOfUntitledPart(const PartPosition& position, std::string_view type);

}  // namespace vantrel
