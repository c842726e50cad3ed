// The secrets of the accounts in the system's keyring (the Secret Service on Linux, the
// platform's own store elsewhere), through QtKeychain. Nothing is ever written to a file
// of ours instead: without a keyring a secret cannot be kept.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace vantrel::accounts {

class Keyring {
 public:
  virtual ~Keyring() = default;
  // False with the reason in `error`.
  virtual bool Write(const QString& key, const QByteArray& secret, QString& error) = 0;
  // Nothing with `error` empty when the keyring holds no such secret, with the reason when
  // the keyring could not be asked.
  virtual std::optional<QByteArray> Read(const QString& key, QString& error) = 0;
  // True also when there was nothing to remove.
  virtual bool Remove(const QString& key, QString& error) = 0;
};

// The system's keyring. Each call waits for the keyring's answer in an event loop of its
// own, so it needs a QCoreApplication.
class SystemKeyring final : public Keyring {
 public:
  bool Write(const QString& key, const QByteArray& secret, QString& error) override;
  std::optional<QByteArray> Read(const QString& key, QString& error) override;
  bool Remove(const QString& key, QString& error) override;
};

// The keys of an account's secrets.
QString PasswordKey(const QString& accountName);
QString TokensKey(const QString& accountName);

}  // namespace vantrel::accounts
