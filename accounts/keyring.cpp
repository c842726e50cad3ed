/*
 * Makes plain, waiting calls of QtKeychain's asynchronous jobs. Each method of SystemKeyring sets
 * up a job and hands it to Run, which turns the outcome into an empty or a filled error text.
 */
#include "keyring.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>

namespace vantrel::accounts {

namespace {

const QString kService = QStringLiteral("Vantrel");

// Runs the job to its end; the job's error as a sentence, or "".
QString Run(QKeychain::Job& job) {
  // The jobs are local variables of the callers, which look at them after Run; a job that deleted
  // itself would be destroyed twice.
  job.setAutoDelete(false);
  // Never a file of QtKeychain's in place of the keyring.
  job.setInsecureFallback(false);
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  // Other events of this thread are handled while the loop waits, so the caller's objects may be
  // called into before this returns.
  loop.exec();
  // A missing entry is no fault: Remove counts it as done, and Read asks the job again to tell it
  // from an empty secret.
  if (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound) return {};
  if (job.error() == QKeychain::NoBackendAvailable)
    return QStringLiteral(
               "no keyring of the system is running (on Linux a Secret Service such "
               "as GNOME Keyring or KWallet): %1")
        .arg(job.errorString());
  return QStringLiteral("the system's keyring could not be used: %1").arg(job.errorString());
}

}  // namespace

bool SystemKeyring::Write(const QString& key, const QByteArray& secret, QString& error) {
  QKeychain::WritePasswordJob job(kService);
  job.setKey(key);
  job.setBinaryData(secret);
  error = Run(job);
  return error.isEmpty();
}

std::optional<QByteArray> SystemKeyring::Read(const QString& key, QString& error) {
  QKeychain::ReadPasswordJob job(kService);
  job.setKey(key);
  error = Run(job);
  if (!error.isEmpty() || job.error() == QKeychain::EntryNotFound) return std::nullopt;
  return job.binaryData();
}

bool SystemKeyring::Remove(const QString& key, QString& error) {
  QKeychain::DeletePasswordJob job(kService);
  job.setKey(key);
  error = Run(job);
  return error.isEmpty();
}

// The prefixes keep the two secrets of one account apart: "password:Work" and "oauth2:Work". With
// another prefix, secrets already kept would no longer be found.
QString PasswordKey(const QString& accountName) {
  return QStringLiteral("password:") + accountName;
}

QString TokensKey(const QString& accountName) {
  return QStringLiteral("oauth2:") + accountName;
}

}  // namespace vantrel::accounts
