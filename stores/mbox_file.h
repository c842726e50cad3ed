// An mbox file: its messages one after another, each beginning with a "From " line. It is
// walked whole, as one file; its new file is the engine's, beside it.
#pragma once

#include <string>
#include <vector>

#include "mail_store.h"

namespace vantrel::stores {

// True when the file's first line (at most about a thousand bytes) opens an mbox file.
bool IsMboxFile(const std::string& path);

class MboxFile final : public FileStore {
 public:
  explicit MboxFile(std::string path) : FileStore(std::move(path)) {}

  StoreKind Kind() const override { return StoreKind::MboxFile; }
  StoreCapabilities Capabilities() const override {
    StoreCapabilities can;
    can.exchangeInPlace = true;
    can.walkedWhole = true;
    return can;
  }
  // The file itself, once: the engine walks it whole and writes its new file beside it.
  std::vector<StoredMessage> Messages() const override;
  // A new file goes in place with one rename: nothing is ever left midway.
  std::string FinishEarlierRun(const std::string&) override { return ""; }
  // The whole file (ReplaceWithFile): the new file in its place, the original (and its index) into
  // the backup at `backupFolder`, the path the original takes there (see mbox_replace.h). The new
  // file is the engine's, named by the run: a new message in memory is refused.
  std::string ScratchPath(const std::string&) const override { return ""; }

 protected:
  MessageReplaced ReplaceWithFile(const StoredMessage& message, const std::string& newFile,
                                  const FileSnapshot& original,
                                  const std::string& backupFolder) override;
};

}  // namespace vantrel::stores
