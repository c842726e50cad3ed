// The folders of an account with their messages and sizes, for the user to pick the ones a
// run goes through.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "account.h"
#include "credentials.h"

namespace vantrel::accounts {

struct FolderSize {
  QString name;  // UTF-8 name as the server lists it, "/" between levels
  quint32 messages = 0;
  quint64 bytes = 0;
  bool opened = false;  // false: a folder that holds no messages of its own (\Noselect)
};

// Logs in, lists every folder and reads each one's sizes read-only; "" or the fault as a
// sentence. Blocks the caller.
QString ReadFolderSizes(const Account& account, const imap::Secret& secret,
                        QList<FolderSize>& folders);

// Why a run on this account should pick a particular folder, or "": on Gmail every other
// folder is a label of the messages in All Mail.
QString FolderAdvice(const Account& account);

}  // namespace vantrel::accounts
