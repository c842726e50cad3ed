/*
 * Measures the folders of an account over a single IMAP session and gives advice on which to pick
 * on Gmail. ReadFolderSizes logs in through LogIn, opens the listed folders one after another and
 * sorts the result by name.
 */
#include "folder_sizes.h"

#include "account_access.h"
#include "imap_session.h"

namespace vantrel::accounts {

QString ReadFolderSizes(const Account& account, const imap::Secret& secret,
                        QList<FolderSize>& folders) {
  // Old entries go before the login. A fault midway leaves the folders read so far, unsorted, so
  // the list is complete only when the returned text is empty.
  folders.clear();
  imap::ImapSession session;
  if (const QString refused = LogIn(account, secret, session); !refused.isEmpty()) return refused;
  std::string error;
  std::vector<std::string> names;
  if (!session.ListFolders("", names, error)) return QString::fromStdString(error);
  for (const std::string& name : names) {
    FolderSize folder;
    folder.name = QString::fromStdString(name);
    imap::FolderState state;
    std::string refusal;
    if (session.Open(name, true, state, refusal)) {
      std::uint32_t messages = 0;
      std::uint64_t bytes = 0;
      if (!session.FolderSize(messages, bytes, error)) return QString::fromStdString(error);
      folder.opened = true;
      folder.messages = messages;
      folder.bytes = bytes;
      session.CloseReadOnly();
    } else if (session.ConnectionLost()) {
      return QString::fromStdString(refusal);
    }
    folders.append(folder);
  }
  session.Logout();
  std::sort(folders.begin(), folders.end(), [](const FolderSize& a, const FolderSize& b) {
    return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
  });
  return {};
}

QString FolderAdvice(const Account& account) {
  if (account.server.host.compare(u"imap.gmail.com", Qt::CaseInsensitive) != 0) return {};
  return QStringLiteral(
      "On Gmail pick [Gmail]/All Mail: the other folders are labels, views of the messages in "
      "All Mail, so a message taken out of one of them stays in All Mail and frees nothing.");
}

}  // namespace vantrel::accounts
