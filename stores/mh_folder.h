// An MH folder (nmh, Claws Mail): numbered files, one message each, beside the folder's
// sequences (.mh_sequences) or marks (.claws_mark). Other files are not messages.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "mail_store.h"

namespace vantrel::stores {

bool IsMhFolder(const std::string& folder);
// How many numbered files `folder` holds when they are messages (the first begins with a
// header field); 0 otherwise.
std::size_t NumberedMessageFiles(const std::string& folder);
// A message file's name: digits only.
bool IsMhNumber(const std::string& name);
// The folder's own entries: its numbered messages and the files MH keeps beside them.
bool IsMhPart(const std::string& name);

class MhFolder final : public FileStore {
 public:
  explicit MhFolder(std::string path) : FileStore(std::move(path)) {}

  StoreKind Kind() const override { return StoreKind::Mh; }
  StoreCapabilities Capabilities() const override { return OneFilePerMessage(); }
  std::vector<StoredMessage> Messages() const override;
  bool CreateCopy(const std::string& copyPath, std::string& problem) const override;
  std::string ScratchPath(const std::string& storePath) const override;
  std::string FinishEarlierRun(const std::string& backupFolder) override;

 protected:
  MessageReplaced ReplaceWithFile(const StoredMessage& message, const std::string& newFile,
                                  const FileSnapshot& original,
                                  const std::string& backupFolder) override;
  bool PutFileIntoCopy(const StoredMessage& message, const std::string& copyPath,
                       const std::string& newFile, std::string& problem) const override;
};

}  // namespace vantrel::stores
