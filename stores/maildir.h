// A Maildir: a folder with cur/, new/ and tmp/, one file per message in cur/ and new/, the
// flags in the file's name. tmp/ is never read; it holds what is being written.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mail_store.h"
#include "replace_journal.h"

namespace vantrel::stores {

// new/ with cur/ beside it; without cur/, new/ and tmp/ as a delivery agent makes them, new/
// empty or holding messages.
bool IsMaildir(const std::string& folder);
// cur/, new/ and tmp/: the Maildir's own, never folders of more mail.
bool IsMaildirPart(const std::string& name);
// What a folder with cur/ or new/ holds that is not walked as a Maildir, as a phrase after
// the folder's name: a Maildir missing a part, MH messages beside a Maildir's; "" else.
std::string PassedOverInMaildir(const std::string& folder);

class Maildir final : public FileStore {
 public:
  explicit Maildir(std::string path);

  StoreKind Kind() const override { return StoreKind::Maildir; }
  StoreCapabilities Capabilities() const override { return OneFilePerMessage(); }
  std::vector<StoredMessage> Messages() const override;
  bool CreateCopy(const std::string& copyPath, std::string& problem) const override;
  std::string ScratchPath(const std::string& storePath) const override;
  std::string FinishEarlierRun(const std::string& backupFolder) override;
  void EndReplacing() override { journal_.RemoveWhenDone(); }
  // Looked for once, at the first question.
  std::optional<MaildirSync> KeptInSyncBy() const override;

 protected:
  MessageReplaced ReplaceWithFile(const StoredMessage& message, const std::string& newFile,
                                  const FileSnapshot& original,
                                  const std::string& backupFolder) override;
  bool PutFileIntoCopy(const StoredMessage& message, const std::string& copyPath,
                       const std::string& newFile, std::string& problem) const override;

 private:
  bool FinishEntry(const JournalEntry& entry, const std::string& backupFolder);
  static bool EntryInStore(const JournalEntry& entry);

  ReplaceJournal journal_;
  mutable std::once_flag syncOnce_;
  mutable std::optional<MaildirSync> sync_;
};

}  // namespace vantrel::stores
