/*
 * Finds the one secret a login uses and checks that the administrator options fit the address.
 * ObtainSecret takes the first source that is set, and a source that fails ends the attempt with a
 * reason instead of falling through to the next. Commands, files and the terminal each have a
 * reader that returns a single line. The readers for commands share the process environment and
 * therefore take turns under a lock. AdminLoginMismatch looks only at the options and the login,
 * and reads no secret.
 */
#include "credentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "imap_address.h"

namespace vantrel::imap {

void Wipe(std::string& text) {
  // Writes through a volatile pointer must be carried out; plain ones could be dropped by the
  // compiler because the text is cleared right after. The bytes go first, since size() is 0 after
  // clear().
  volatile char* p = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

namespace {

// The first line of what `command` prints, without its line end.
std::optional<std::string> FirstLineOf(const std::string& command, const std::string& account,
                                       std::string& error) {
  // setenv and popen touch process-wide state; connections may open at the same time.
  static std::mutex oneAtATime;
  // Held until the command has ended, so commands run one after another and each inherits its own
  // account name.
  const std::lock_guard lock(oneAtATime);
  setenv("VANTREL_IMAP_ACCOUNT", account.c_str(), 1);
  FILE* output = popen(command.c_str(), "r");
  // This is a failure to start the shell. A command the shell cannot find gets past here and shows
  // up below as exit status 127.
  if (output == nullptr) {
    error = "the command could not be started: " + std::string(std::strerror(errno));
    return std::nullopt;
  }
  std::string line;
  bool lineEnded = false;
  // The character is kept as an int so that EOF stays distinct from a byte of value 255.
  for (int c; (c = std::fgetc(output)) != EOF;) {
    if (lineEnded) continue;  // the rest is read so that the command is not cut off
    if (c == '\n') {
      lineEnded = true;
      continue;
    }
    line += static_cast<char>(c);
  }
  const int status = pclose(output);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // A line printed by a command that then failed is not used: it may be part of a secret or an
  // error text.
  if (status != 0) {
    Wipe(line);
    error = WIFEXITED(status)
                ? "the command ended with status " + std::to_string(WEXITSTATUS(status))
                : "the command did not end normally";
    return std::nullopt;
  }
  if (line.empty()) {
    error = "the command printed no secret";
    return std::nullopt;
  }
  return line;
}

std::optional<std::string> PromptOnTerminal(const std::string& account, std::string& error) {
  const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
  // Standard input must be a terminal too, so a run fed from a pipe gets the error and does not
  // wait for someone to type.
  if (tty < 0 || !isatty(STDIN_FILENO)) {
    if (tty >= 0) close(tty);
    error = "no password: give --password-command CMD or set " + std::string(kPasswordVariable) +
            " (there is no terminal to ask on)";
    return std::nullopt;
  }
  const std::string prompt = "Password for " + account + ": ";
  (void)!write(tty, prompt.data(), prompt.size());
  termios before{};
  const bool echoOff = tcgetattr(tty, &before) == 0;
  if (echoOff) {
    // Only the echo is turned off, so the line can still be edited while typing. TCSAFLUSH throws
    // away what was typed before the prompt, and the old settings are kept to be put back.
    termios quiet = before;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  std::string line;
  // Ends at Enter, at the end of input or at a read error. An empty line is returned as it is, and
  // ObtainSecret refuses it.
  for (char c; read(tty, &c, 1) == 1 && c != '\n';) line += c;
  if (echoOff) tcsetattr(tty, TCSAFLUSH, &before);
  (void)!write(tty, "\n", 1);
  close(tty);
  return line;
}

std::string ModeText(mode_t mode) {
  char text[8];
  // The mask drops the file type: 0100644 is shown as "0644".
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The first line of `text`, without its line end.
std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

std::string AdminLoginMismatch(const CredentialSources& sources, const std::string& login) {
  const bool masterForm = login.find(kMasterUserSeparator) != std::string::npos;
  // Such a login would name an administrator twice, once in the option and once in the address.
  if (!sources.adminUser.empty() && masterForm)
    return "with --admin-user the address names the mailbox's user alone, not " + login;
  const bool adminSecret =
      !sources.adminPasswordFile.empty() || !sources.adminPasswordCommand.empty();
  // With an administrator's password file and no --admin-user, "ann*root" passes and "ann" is
  // refused. The opposite gap, --admin-user without a password source, is left to ObtainSecret.
  if (sources.adminUser.empty() && adminSecret && !masterForm)
    return "an administrator's password goes with --admin-user NAME, or with an address "
           "USER*ADMIN@HOST";
  return {};
}

std::optional<std::string> FirstLineOfPrivateFile(const std::string& path, std::string& error) {
  // The checks are made on the file opened, so that it cannot be swapped in between; a
  // symbolic link is followed (mounted secrets are often links), its target is checked.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = path + " cannot be read: " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat info {};
  // The first check that fails sets the reason, and the descriptor is then closed in one place.
  std::optional<std::string> refusal;
  if (fstat(fd, &info) != 0) {
    refusal = path + " cannot be read: " + std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    refusal = path + " is not a regular file";
  } else if (info.st_uid != geteuid()) {
    refusal = path + " belongs to another user (uid " + std::to_string(info.st_uid) +
              "): a password file must be your own";
  } else if ((info.st_mode & 077) != 0) {
    // Any bit for group or others counts, execute too: 0640 & 077 is 040 and is refused, while
    // 0600 and 0400 pass.
    refusal = path + " may be read or changed by others (mode " + ModeText(info.st_mode) +
              "): make it yours alone with chmod 600 " + path;
  }
  if (refusal) {
    close(fd);
    error = *refusal;
    return std::nullopt;
  }
  // A password is one short line; a larger file is most likely the wrong one.
  constexpr std::size_t kMostBytes = 64 * 1024;
  // One byte more than the limit, so that a file that is too large shows itself: a size of 65537
  // can be reached only by exceeding 65536. Reading up to the limit alone could not tell a full
  // file from a longer one.
  std::string text(kMostBytes + 1, '\0');
  std::size_t size = 0;
  for (ssize_t got;
       size < text.size() && (got = read(fd, text.data() + size, text.size() - size)) != 0;) {
    if (got < 0) {
      // A signal interrupted the read before it gave any bytes; it is tried again.
      if (errno == EINTR) continue;
      error = path + " cannot be read: " + std::strerror(errno);
      close(fd);
      Wipe(text);
      return std::nullopt;
    }
    size += static_cast<std::size_t>(got);
  }
  close(fd);
  if (size > kMostBytes) {
    Wipe(text);
    error = path + " is too large to hold a password";
    return std::nullopt;
  }
  text.resize(size);
  std::string line = FirstLine(text);
  Wipe(text);
  // Later lines are not looked at, so a file that begins with an empty line is refused.
  if (line.empty()) {
    error = path + " holds no password on its first line";
    return std::nullopt;
  }
  return line;
}

Secret::~Secret() {
  // The declared destructor also leaves Secret without a move constructor: moving one copies it,
  // and each copy wipes its own text.
  Wipe(text);
}

std::optional<Secret> ObtainSecret(const CredentialSources& sources, const std::string& account,
                                   std::string& error) {
  Secret secret;
  std::optional<std::string> text;
  secret.adminUser = sources.adminUser;
  if (sources.given) {
    secret.isOauth2Token = sources.given->isOauth2Token;
    // A secret given beforehand brings its own administrator name, which replaces the one from the
    // options, even when it is empty.
    secret.adminUser = sources.given->adminUser;
    text = sources.given->text;
  } else if (!sources.adminPasswordFile.empty()) {
    text = FirstLineOfPrivateFile(sources.adminPasswordFile, error);
    if (!text) error = "--admin-password-file: " + error;
  } else if (!sources.adminPasswordCommand.empty()) {
    text = FirstLineOf(sources.adminPasswordCommand, account, error);
    if (!text) error = "--admin-password-command: " + error;
  } else if (!sources.adminUser.empty()) {
    // Never the environment or a prompt: an administrator's run is unattended, and a
    // variable is seen by every program it starts.
    error = "--admin-user needs --admin-password-file FILE or --admin-password-command CMD";
    return std::nullopt;
  } else if (!sources.oauth2TokenCommand.empty()) {
    // Tells the login that the text is a token and not a password. Apart from a given secret, no
    // other source sets it.
    secret.isOauth2Token = true;
    text = FirstLineOf(sources.oauth2TokenCommand, account, error);
    if (!text) error = "--oauth2-token-command: " + error;
  } else if (!sources.passwordCommand.empty()) {
    text = FirstLineOf(sources.passwordCommand, account, error);
    if (!text) error = "--password-command: " + error;
  } else if (const char* fromEnvironment = std::getenv(kPasswordVariable)) {
    // Most often a command that was to fill it failed; an empty login is never meant.
    if (*fromEnvironment == '\0') {
      error = std::string(kPasswordVariable) +
              " is set but empty: set it to the password, or unset it to be asked";
      return std::nullopt;
    }
    text = fromEnvironment;
  } else {
    text = PromptOnTerminal(account, error);
    if (text && text->empty()) {
      error = "no password was typed";
      return std::nullopt;
    }
  }
  if (!text) return std::nullopt;
  secret.text = std::move(*text);
  Wipe(*text);
  return secret;
}

}  // namespace vantrel::imap
