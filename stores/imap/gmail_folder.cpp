// Gmail: every message is in "All Mail", and its other folders are labels of those
// messages. A message taken out of a label stays in "All Mail", so a run only changes
// "All Mail"; a message marked deleted there only loses a label, so an original goes for
// good by a move to the Trash and an expunge there. A new message gets its original's labels.
#include "folder_kind.h"

namespace vantrel::imap {

namespace {

// Gmail's folders of every message and of deleted ones, where its LIST marks none \All or
// \Trash.
constexpr const char* kGmailAllMail = "[Gmail]/All Mail";
constexpr const char* kGmailTrash = "[Gmail]/Trash";

class GmailFolder final : public FolderKind {
 public:
  using FolderKind::FolderKind;

  std::string RefusesFolder(const std::string& folder, bool restore) override {
    const std::string allMail = session_.SpecialUseFolder("All", kGmailAllMail);
    if (folder == allMail) return "";
    return std::string("on Gmail give the folder ") + (restore ? "the run rewrote, " : "") + "\"" +
           allMail + "\": the other folders are labels of its messages; nothing was changed";
  }

  bool ReadLabels(std::uint32_t uid, std::vector<std::string>& labels,
                  std::string& error) override {
    return session_.FetchGmailLabels(uid, labels, error);
  }

  bool GiveLabels(std::uint32_t uid, const std::vector<std::string>& labels,
                  std::string& error) override {
    return session_.AddGmailLabels(uid, labels, error);
  }

  bool MarksDeleted() const override { return false; }

  bool TakeOut(std::uint32_t uid, bool, std::string& error) override {
    // The Trash as LIST gives it now, kept for the expunge that follows.
    trash_ = session_.SpecialUseFolder("Trash", kGmailTrash);
    return session_.MoveTo(uid, trash_, error);
  }

  Removed Expunge(std::uint32_t uid, const std::string& folder,
                  const std::function<bool(std::vector<std::uint32_t>&, std::string&)>& inTrash,
                  const std::function<void(const std::string&)>& say, std::string& error) override {
    const std::string trash =
        trash_.empty() ? session_.SpecialUseFolder("Trash", kGmailTrash) : trash_;
    FolderState trashState;
    std::vector<std::uint32_t> moved;
    if (!session_.Open(trash, false, trashState, error) || !inTrash(moved, error))
      return Removed::Failed;
    for (std::uint32_t inIt : moved) {
      if (!session_.MarkDeleted(inIt, error) || !session_.ExpungeUid(inIt, error))
        return Removed::Failed;
    }
    if (moved.empty() && say)
      say("message UID " + std::to_string(uid) + ": the original is in " + trash +
          ", which empties itself after 30 days");
    FolderState again;
    return session_.Open(folder, false, again, error) ? Removed::Expunged : Removed::Failed;
  }

 private:
  std::string trash_;
};

}  // namespace

std::unique_ptr<FolderKind> GmailFolderKind(ImapSession& session) {
  return std::make_unique<GmailFolder>(session);
}

}  // namespace vantrel::imap
