#include "credentials.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vantrel::imap {

namespace {

void Wipe(std::string& text) {
  volatile char* p = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

// The first line of what `command` prints, without its line end.
std::optional<std::string> FirstLineOf(const std::string& command, const std::string& account,
                                       std::string& error) {
  // setenv and popen touch process-wide state; connections may open at the same time.
  static std::mutex oneAtATime;
  const std::lock_guard lock(oneAtATime);
  setenv("VANTREL_IMAP_ACCOUNT", account.c_str(), 1);
  FILE* output = popen(command.c_str(), "r");
  if (output == nullptr) {
    error = "the command could not be started: " + std::string(std::strerror(errno));
    return std::nullopt;
  }
  std::string line;
  bool lineEnded = false;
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
    termios quiet = before;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  std::string line;
  for (char c; read(tty, &c, 1) == 1 && c != '\n';) line += c;
  if (echoOff) tcsetattr(tty, TCSAFLUSH, &before);
  (void)!write(tty, "\n", 1);
  close(tty);
  return line;
}

}  // namespace

Secret::~Secret() {
  Wipe(text);
}

std::optional<Secret> ObtainSecret(const CredentialSources& sources, const std::string& account,
                                   std::string& error) {
  Secret secret;
  std::optional<std::string> text;
  if (!sources.oauth2TokenCommand.empty()) {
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
