/*
 * Reads a winmail.dat in a separate helper process, so that a crash or a hang there becomes a
 * reported problem and does not end this program. The bytes go in as a file on standard input,
 * records come back on standard output and the helper's reason for a failure on standard error.
 * Read() drains both pipes together, reaps the helper, and parses the records only after a normal
 * exit with status 0. One deadline covers the reading and the wait for the exit. Each failure
 * comes back as a result with no contents and a short text.
 */
#include "child_tnef_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform.h"

extern char** environ;

namespace vantrel::tnef {

namespace {

// A descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  // A copy would close the same number twice, the second time perhaps after it was given to
  // another file.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }
  int Get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The winmail.dat's bytes as a file the helper reads at its own pace from its start: no
// pipe to keep fed, and no signal when the helper dies before reading it all.
int InputFileOf(std::string_view bytes) {
#ifdef MFD_CLOEXEC
  int fd = memfd_create("winmail.dat", MFD_CLOEXEC);
#else
  int fd = -1;
#endif
  // Also reached when memfd_create() fails at run time. The duplicate keeps the temporary file's
  // data reachable after fclose(), but it does not take over the close-on-exec flag, which is set
  // again.
  if (fd < 0) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) return -1;
    fd = dup(fileno(file));
    std::fclose(file);
    if (fd < 0) return -1;
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  // The helper's copy shares this offset, so without going back it would start at the end and read
  // nothing.
  if (lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TnefReading NotRead(std::string problem) {
  return {std::nullopt, std::move(problem)};
}

// The last line the helper wrote on standard error: its reason, after whatever libytnef
// printed.
std::string LastLine(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  // "note\nbad size\n" gives "bad size"; a text of one line is taken whole.
  const std::size_t start = text.rfind('\n');
  std::string line(text.substr(start == std::string_view::npos ? 0 : start + 1));
  if (line.size() > 200) line.resize(200);
  return line;
}

}  // namespace

TnefReading ChildTnefReader::Read(std::string_view tnef) const {
  Fd input(InputFileOf(tnef));
  if (input.Get() < 0) return NotRead("no room for it could be had");
  int outPipe[2];
  int errPipe[2];
  // Close-on-exec keeps these numbers out of the helper; the copies made by dup2 for 0, 1 and 2 do
  // not have the flag and stay open.
  if (pipe2(outPipe, O_CLOEXEC) != 0) return NotRead("no pipe could be made");
  Fd outRead(outPipe[0]), outWrite(outPipe[1]);
  if (pipe2(errPipe, O_CLOEXEC) != 0) return NotRead("no pipe could be made");
  Fd errRead(errPipe[0]), errWrite(errPipe[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.Get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outWrite.Get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errWrite.Get(), STDERR_FILENO);
  std::string program = helperPath_;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The write ends must be closed here, or the pipes would never report their end while this
  // process still held them.
  input.Close();
  outWrite.Close();
  errWrite.Close();
  if (spawned != 0) {
    return NotRead("the reader " + helperPath_ + " could not be started: " +
                   std::error_code(spawned, std::generic_category()).message());
  }

  // The records hold no more than the winmail.dat and its text decompressed.
  const std::size_t outLimit = tnef.size() * 16 + (std::size_t{1} << 20);
  constexpr std::size_t kErrLimit = std::size_t{64} << 10;
  std::string out, err;
  bool tooMuch = false;
  bool timedOut = false;
  const auto deadline = std::chrono::steady_clock::now() + timeLimit_;
  pollfd fds[2] = {{outRead.Get(), POLLIN, 0}, {errRead.Get(), POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  const std::size_t limits[2] = {outLimit, kErrLimit};
  while ((fds[0].fd >= 0 || fds[1].fd >= 0) && !tooMuch) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The cast drops fractions, so less than one millisecond left counts as no time.
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    const int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[1 << 16];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        // poll() skips negative descriptors, so this marks the pipe as finished; outRead and
        // errRead still own and close the real one.
        fds[i].fd = -1;
        continue;
      }
      // A piece that does not fit is dropped whole. Error text is still read past its limit, so
      // the helper does not block on a full pipe.
      if (sinks[i]->size() + static_cast<std::size_t>(n) > limits[i]) {
        // Its own text may be cut; its records may not.
        if (i == 0) tooMuch = true;
        continue;
      }
      sinks[i]->append(buffer, static_cast<std::size_t>(n));
    }
  }
  // A helper that closed its outputs may still run: it gets until the same deadline.
  int status = 0;
  while (!timedOut && !tooMuch) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid || (ended < 0 && errno != EINTR)) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (timedOut || tooMuch) {
    kill(pid, SIGKILL);
    // A killed child must still be waited for, or it would stay behind as a zombie.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // These come before the look at the status, which would otherwise blame the SIGKILL sent above.
  if (timedOut) return NotRead("its reading took too long");
  if (tooMuch) return NotRead("its reading gave more than it can hold");
  if (WIFSIGNALED(status)) {
    return NotRead("the reading of it stopped on signal " + std::to_string(WTERMSIG(status)));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string reason = LastLine(err);
    return NotRead(reason.empty() ? "it cannot be read" : reason);
  }
  std::optional<TnefContents> contents = ParseTnefRecords(out);
  if (!contents) return NotRead("its reading gave no usable answer");
  return {std::move(contents), {}};
}

std::string DefaultTnefHelperPath() {
  return platform::HelperProgramPath("vantrel-tnef", VANTREL_TNEF_HELPER_BUILT);
}

std::shared_ptr<const TnefReader> MakeTnefReader() {
  return std::make_shared<ChildTnefReader>(DefaultTnefHelperPath());
}

}  // namespace vantrel::tnef
