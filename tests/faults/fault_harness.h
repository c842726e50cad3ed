// Helpers of the fault tests: small mail files, a checksum of the mail file, and a run of
// the built vantrel-batch with a file-size limit.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scratch_dir.h"
#include "walk_run.h"

namespace vantrel::testing {

// FNV-1a over the whole file, read in blocks: cheap enough for files of gigabytes.
inline std::uint64_t FileChecksum(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> block(1 << 16);
  std::uint64_t hash = 14695981039346656037ull;
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      hash = (hash ^ static_cast<unsigned char>(block[static_cast<std::size_t>(i)])) *
             1099511628211ull;
    }
  }
  return hash;
}

// A message whose one attachment, after a text part, is `name` holding `base64Body`.
inline std::string OneAttachmentMessage(std::string_view contentTypeName,
                                        std::string_view base64Body = "QUJD\n") {
  std::string mail =
      "From - Mon Jan 12 10:00:00 2004\n"
      "Subject: one attachment\n"
      "Content-Type: multipart/mixed; boundary=\"b\"\n"
      "\n"
      "--b\n"
      "Content-Type: text/plain\n"
      "\n"
      "hello\n"
      "--b\n"
      "Content-Type: application/octet-stream; name=\"";
  mail.append(contentTypeName);
  mail += "\"\nContent-Transfer-Encoding: base64\n\n";
  mail.append(base64Body);
  mail += "--b--\n\n";
  return Crlf(mail);
}

struct BatchResult {
  int exitCode = -1;
  int signal = 0;
  std::string err;
};

#ifdef VANTREL_BATCH_EXE
// What more a test sets for the tool's process: `beforeStart` runs in it, knowing its number,
// right before the tool takes it over; `env` is added to its environment.
struct BatchStart {
  std::function<void(pid_t)> beforeStart;
  std::vector<std::pair<std::string, std::string>> env;
};

// Runs vantrel-batch in `cwd` with `args`, its standard error into `errPath`;
// `fileSizeLimit` (bytes, 0 for none) caps every file the tool writes, so that writing past
// it fails as on a full disk.
inline BatchResult RunBatchIn(const std::filesystem::path& cwd, const std::string& errPath,
                              const std::vector<std::string>& args, rlim_t fileSizeLimit = 0,
                              const BatchStart& start = {}) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    setenv("TZ", "UTC", 1);
    alarm(60);  // a tool that hangs (on a named pipe, say) is killed and shows as a signal
    if (fileSizeLimit != 0) {
      signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    for (const auto& [name, value] : start.env) setenv(name.c_str(), value.c_str(), 1);
    if (start.beforeStart) start.beforeStart(getpid());
    std::vector<char*> argv{const_cast<char*>(VANTREL_BATCH_EXE)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(VANTREL_BATCH_EXE, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  BatchResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.err = ReadFile(errPath);
  std::filesystem::remove(errPath);
  return result;
}

inline BatchResult RunBatch(const ScratchDir& dir, const std::vector<std::string>& args,
                            rlim_t fileSizeLimit = 0) {
  return RunBatchIn(dir.Root(), dir.Path(".batch-stderr"), args, fileSizeLimit);
}
#endif

}  // namespace vantrel::testing
