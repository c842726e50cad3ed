/*
 * Runs a helper program with the account's name and the operands, and reads its answer: address
 * lines, perhaps an admin line, then an error line or a secret line followed by the secret's
 * bytes. The options change only once the answer has been read to its end without a fault. A build
 * without the helper reports a usage error instead.
 */
#include "saved_account.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "credentials.h"
#include "exit_status.h"
#include "platform.h"

namespace vantrel::batch {

namespace {

#ifdef VANTREL_ACCOUNT_LOGIN_BUILT
// More than an account's folders and secret take.
constexpr std::size_t kAnswerLimit = std::size_t{1} << 20;

// The helper's answer (see tools/account-login/main.cpp) read into `options`.
bool TakeAnswer(const std::string& answer, BatchOptions& options, std::string& problem) {
  std::vector<std::string> addresses;
  auto secret = std::make_shared<imap::Secret>();
  std::size_t at = 0;
  while (at < answer.size()) {
    const std::size_t end = answer.find('\n', at);
    // A line without its line break means the answer was cut off, and it is refused like one
    // without a secret.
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
      // For "secret oauth2 5" exactly 5 bytes must follow the line break. A shorter or longer rest
      // is refused, and the secret may itself hold line breaks.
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
  // Its standard error is this program's; its answer says whether it found the account.
  platform::ProgramRun run = platform::RunProgram(
      platform::HelperProgramPath("vantrel-account-login", VANTREL_ACCOUNT_LOGIN_BUILT), args,
      false, kAnswerLimit);
  // Holds the reason if the program did not start; TakeAnswer is then skipped and cannot overwrite
  // it.
  std::string reason = run.problem;
  const bool taken = run.started && TakeAnswer(run.output, options, reason);
  // Comes after the parsing, which took its own copy of the secret, and before the failure return,
  // so both outcomes pass through it.
  imap::Wipe(run.output);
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
