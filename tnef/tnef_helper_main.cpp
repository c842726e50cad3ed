// vantrel-tnef: reads a winmail.dat on standard input and writes what it holds, as the
// engine's TNEF records, on standard output; exits 1 with the reason on standard error when
// libytnef refuses it. A run starts it once per winmail.dat, so whatever libytnef prints or
// does to a hostile file stays in this process.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "tnef_describe.h"

namespace {

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main() {
  // libytnef prints its findings and errors on standard output: that goes to standard error,
  // and the records to a descriptor of their own.
  const int records = dup(STDOUT_FILENO);
  if (records < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 2;
  // No file takes a minute to read; a loop in the library must not hold the run up for long.
  const rlimit cpu{30, 30};
  setrlimit(RLIMIT_CPU, &cpu);

  std::string input;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 2;
    if (n == 0) break;
    input.append(buffer, static_cast<std::size_t>(n));
  }
  std::string problem;
  const std::optional<std::string> described = vantrel::tnef::DescribeTnef(input, problem);
  int status = 0;
  if (!described) {
    std::fflush(stdout);
    std::fprintf(stderr, "\n%s\n", problem.c_str());
    status = 1;
  } else if (!WriteAll(records, *described)) {
    status = 2;
  }
  // Whatever libytnef left allocated on a refused file goes with the process: no exit
  // handler (a sanitizer's leak check, say) may turn the answer into another.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}
