// What a detach tells the manifest and a name template: the part on display, taken before
// the walk moves on, and the message and store it belongs to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "manifest.h"
#include "name_template.h"
#include "part_encoding.h"
#include "processing_state.h"

namespace vantrel::run {

// Where the message being walked lies: its store, and its identity there.
struct MessageOrigin {
  std::string store;      // "mbox", "maildir", "mh", "eml" or "imap" (StoreKindName)
  std::string storePath;  // the mail file, the folder store, the server's folder address
  std::string folder;     // the folder within the store
  std::string mailPath;   // the file walked, read again for the part's encoded bytes
  std::optional<std::string_view> mailBytes;  // the mail walked in memory instead
  std::string messageFile;                    // a Maildir or MH message's file name
  std::int64_t imapUid = -1;
  std::int64_t imapUidValidity = -1;
  // The current top-level message's: its Message-ID and its separator's offset (mbox).
  std::string messageId;
  std::int64_t separatorOffset = -1;
};

// A message of a mail file or a folder store on this disk: `store` the store's kind
// (StoreKindName), `mailPath` the file walked, `messageFile` its name in a folder store.
MessageOrigin LocalOrigin(std::string store, const std::string& storePath,
                          const std::string& mailPath, const std::string& messageFile);

// Notes the Message-ID and the offset of the message whose header block the walk has just
// read (a MessageFound of the top level): called from MessageBegins.
void NoteMessageStart(const ProcessingState& state, MessageOrigin& origin);

// The part on display, as the manifest tells it.
struct PartOnDisplay {
  std::string header;  // its header block, without the delimiter line before it
  std::string place;   // "1.2"
  std::string encoding;
  stores::PartEncodingKind kind = stores::PartEncodingKind::AsItStands;
  std::int64_t bodyStart = 0;
  std::int64_t bodyEnd = 0;
  // A file inside a winmail.dat: its place among the winmail.dat's files (from 0); the part
  // is the winmail.dat's, whose bytes the file is not.
  std::int64_t tnefIndex = -1;
};
PartOnDisplay TakePartOnDisplay(const ProcessingState& state);

// The manifest line of the file `savedPath` (which holds the part's bytes), relative to
// `detachRoot`; false with `problem` when the file cannot be read.
bool ManifestEntryFor(const MessageFound& message, const MessageOrigin& origin,
                      const PartOnDisplay& part, const std::string& savedPath,
                      const std::string& detachRoot, stores::ManifestEntry& entry,
                      std::string& problem);

// The body of the last field `name` (lower case) of a header block on one line, its folds
// and outer blanks gone; "" without one.
std::string LastFieldOf(std::string_view block, std::string_view name);

// The fields a name template fills for the attachment saved as `fileName`.
NameFields TemplateFields(const MessageFound& message, const MessageOrigin& origin,
                          const std::string& fileName);

}  // namespace vantrel::run
