// An mbox file: its messages one after another, each beginning with a "From " line. It is
// walked whole, as one file; its new file is the engine's, beside it.
#pragma once

#include <string>
#include <vector>

#include "mail_store.h"

namespace vantrel::stores {

// True when the file's first line (at most about a thousand bytes) opens an mbox file.
bool IsMboxFile(const std::string& path);

class MboxFile final : public MailStore {
 public:
  explicit MboxFile(std::string path) : MailStore(std::move(path)) {}

  StoreKind Kind() const override { return StoreKind::MboxFile; }
  // The file itself, once.
  std::vector<StoredMessage> Messages() const override;
  // The engine writes an mbox file's new file itself, beside it (NAME.new): there is no
  // copy to make or to put messages into. These say so.
  bool CreateCopy(const std::string& copyPath, std::string& problem) const override;
  std::string ScratchPath(const std::string& storePath) const override;
  bool PutIntoCopy(const StoredMessage& message, const std::string& copyPath,
                   const std::string& newFile, std::string& problem) const override;
  // A new file goes in place with one rename: nothing is ever left midway.
  std::string FinishEarlierRun(const std::string&) override { return ""; }
  // The whole file: the new file in its place, the original (and its index) into the backup
  // at `backupFolder`, the path the original takes there (see mbox_replace.h).
  MessageReplaced Replace(const StoredMessage& message, const std::string& newFile,
                          const FileSnapshot& original, const std::string& backupFolder) override;
};

}  // namespace vantrel::stores
