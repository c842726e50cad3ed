#include "saved_account.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "credentials.h"
#include "exit_status.h"

extern char** environ;

namespace vantrel::batch {

namespace {

#ifdef VANTREL_ACCOUNT_LOGIN_BUILT
// The helper beside this program (an installed pair), else the one this build made.
std::string AccountLoginPath() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path beside = self.parent_path() / "vantrel-account-login";
    if (std::filesystem::exists(beside, ec)) return beside.string();
  }
  return VANTREL_ACCOUNT_LOGIN_BUILT;
}

// Runs the helper with `args` and takes what it writes on standard output; its standard
// error is this program's. False, with the reason, when it could not be run.
bool RunAccountLogin(const std::vector<std::string>& args, std::string& out, std::string& problem) {
  const std::string program = AccountLoginPath();
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    problem = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    problem =
        "the accounts' helper " + program + " could not be started: " + std::strerror(spawned);
    return false;
  }
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  std::memset(buffer, 0, sizeof buffer);
  close(pipeFds[0]);
  // Its answer says whether it found the account; its exit status adds nothing to that.
  int waited = 0;
  while (waitpid(pid, &waited, 0) < 0 && errno == EINTR) {
  }
  return true;
}

// The helper's answer (see tools/account-login/main.cpp) read into `options`.
bool TakeAnswer(const std::string& answer, BatchOptions& options, std::string& problem) {
  std::vector<std::string> addresses;
  auto secret = std::make_shared<imap::Secret>();
  std::size_t at = 0;
  while (at < answer.size()) {
    const std::size_t end = answer.find('\n', at);
    if (end == std::string::npos) break;
    const std::string line = answer.substr(at, end - at);
    at = end + 1;
    if (line.rfind("address ", 0) == 0) {
      addresses.push_back(line.substr(8));
    } else if (line.rfind("admin ", 0) == 0) {
      secret->adminUser = line.substr(6);
    } else if (line.rfind("error ", 0) == 0) {
      problem = line.substr(6);
      return false;
    } else if (line.rfind("secret ", 0) == 0) {
      const std::size_t blank = line.find(' ', 7);
      if (blank == std::string::npos) break;
      secret->isOauth2Token = line.compare(7, blank - 7, "oauth2") == 0;
      const std::size_t length = std::strtoull(line.c_str() + blank + 1, nullptr, 10);
      if (answer.size() - at != length) break;
      secret->text = answer.substr(at);
      options.paths = std::move(addresses);
      options.accountSecret = std::move(secret);
      return true;
    }
  }
  problem = "the accounts' helper gave no secret";
  return false;
}
#endif

}  // namespace

int UseSavedAccount(BatchOptions& options, std::string& problem) {
#ifdef VANTREL_ACCOUNT_LOGIN_BUILT
  std::vector<std::string> args{options.account};
  args.insert(args.end(), options.paths.begin(), options.paths.end());
  std::string answer;
  std::string reason;
  const bool taken = RunAccountLogin(args, answer, reason) && TakeAnswer(answer, options, reason);
  imap::Wipe(answer);
  if (!taken) {
    problem = "--account " + options.account + ": " + reason;
    return kExitNeedsPerson;
  }
  return kExitDone;
#else
  (void)options;
  problem =
      "--account needs the build with the window, where accounts are set up; this build logs "
      "in with --password-command CMD, --oauth2-token-command CMD or " +
      std::string(imap::kPasswordVariable);
  return kExitUsage;
#endif
}

}  // namespace vantrel::batch
