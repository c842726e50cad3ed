// A folder of .eml files, one message each, as mail programs export messages (a message
// saved or dragged out of the program, a whole folder exported). It has no cur/ or new/ and
// no MH sequences or marks; only its .eml files are messages, and its other files are left
// as they are. A message replaced keeps its file name, as one renamed would no longer be the
// file the user exported.
#pragma once

#include <string>
#include <vector>

#include "file_store.h"

namespace vantrel::stores {

// A message file's name: ".eml" in any letter case, as Windows exporters and FAT media write
// "MESSAGE.EML" and the systems that make such files take no case in a name's extension.
bool IsEmlName(const std::string& name);
// No cur/, new/, .mh_sequences or .claws_mark, and .eml files of which the first by name
// begins with a header field.
bool IsEmlFolder(const std::string& folder);
// What a folder of .eml files holds besides its messages (files other than hidden ones), as
// a phrase after the folder's name; "" for nothing or another folder.
std::string PassedOverInEmlFolder(const std::string& folder);

class EmlFolder final : public FileStore {
 public:
  explicit EmlFolder(std::string path) : FileStore(std::move(path)) {}

  StoreKind Kind() const override { return StoreKind::EmlFolder; }
  StoreCapabilities Capabilities() const override { return OneFilePerMessage(); }
  // Its .eml files by name; links and other entries under such a name are noted.
  std::vector<StoredMessage> Messages() const override;
  bool CreateCopy(const std::string& copyPath, std::string& problem) const override;
  // A hidden name without .eml: no message of the folder, and no file a mail program lists.
  std::string ScratchPath(const std::string& storePath) const override;
  // A new message goes in place with one rename: a stop leaves at most scratch files.
  std::string FinishEarlierRun(const std::string& backupFolder) override;

 protected:
  MessageReplaced ReplaceWithFile(const StoredMessage& message, const std::string& newFile,
                                  const FileSnapshot& original,
                                  const std::string& backupFolder) override;
  bool PutFileIntoCopy(const StoredMessage& message, const std::string& copyPath,
                       const std::string& newFile, std::string& problem) const override;
};

}  // namespace vantrel::stores
