// The whole walk over a large generated mail file, Keep for every attachment and Delete for
// every attachment, against three baselines in the same run: a plain buffered copy of the
// file (1 MiB blocks read and written, nothing looked at), the same copy flushed to the disk
// at its end as every new file of the engine is, and the line-stream copy (read every line,
// write it). Also the walk's peak memory for a 64 MiB and a 256 MiB file,
// each measured in a child process of its own.
//
//   bench_walker [--benchmark_...]     ratios to the copy, then peak memory
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "decision.h"
#include "line_stream_copy.h"
#include "platform.h"
#include "processing_run.h"
#include "walk_events.h"

extern char** environ;

namespace {

using namespace vantrel;

std::string Scratch(const std::string& name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

std::string Base64Lines(std::size_t bytes, unsigned seed) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t column = 0;
  for (std::size_t i = 0; i < bytes / 3 * 4; ++i) {
    seed = seed * 1103515245u + 12345u;
    out += kAlphabet[(seed >> 16) & 63];
    if (++column == 76) {
      out += "\r\n";
      column = 0;
    }
  }
  if (column) out += "\r\n";
  return out;
}

// Messages as mail clients write them: a text part and one to three base64 attachments
// (about 70% of the bytes), or plain text messages.
std::string WriteMailFile(const std::string& name, std::int64_t size) {
  const std::string path = Scratch(name);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::int64_t written = 0;
  for (unsigned m = 0; written < size; ++m) {
    std::string message =
        "From - Mon Jan 12 23:30:00 2004\r\nX-Mozilla-Status: 0001\r\n"
        "From: Ann <ann@example.org>\r\nTo: bob@example.org\r\n"
        "Subject: message " +
        std::to_string(m) + "\r\nDate: Mon, 12 Jan 2004 23:30:00 +0100\r\n";
    std::string text;
    for (int i = 0; i < 40; ++i) text += "Some words of the message text, a line of it.\r\n";
    if (m % 4 == 3) {
      message += "Content-Type: text/plain\r\n\r\n" + text + "\r\n";
    } else {
      message += "Content-Type: multipart/mixed; boundary=\"----B" + std::to_string(m) +
                 "\"\r\n\r\nThis is a multi-part message in MIME format.\r\n";
      const std::string d = "------B" + std::to_string(m);
      message += d + "\r\nContent-Type: text/plain\r\n\r\n" + text;
      for (unsigned a = 0; a < 1 + m % 3; ++a) {
        message += d + "\r\nContent-Type: application/octet-stream;\r\n name=\"file" +
                   std::to_string(a) + ".bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                   Base64Lines(20000 + (m * 7919 + a * 104729) % 400000, m * 3 + a);
      }
      message += d + "--\r\n\r\n";
    }
    std::fwrite(message.data(), 1, message.size(), f);
    written += static_cast<std::int64_t>(message.size());
  }
  std::fclose(f);
  return path;
}

const std::string& LargeFile() {
  static const std::string path = WriteMailFile("vantrel-bench-walk-256.mbox", 256ll << 20);
  return path;
}

// Walks the whole file deciding `choice` (Keep or Delete) at every attachment, with a
// listener that shows nothing; returns the bytes read.
std::int64_t Walk(const std::string& path, DecisionChoice choice) {
  WalkListener silent;
  ProcessingState state(silent);
  StartProcessingRun(state, path);
  while (state.State == RunState::Waiting) {
    if (CarryOut(state, choice) != DecisionResult::CarriedOut) break;
  }
  return state.MailFileSize;
}

void LineStreamCopy(benchmark::State& state) {
  const std::string out = Scratch("vantrel-bench-walk-copy.new");
  std::int64_t bytes = 0;
  for (auto _ : state) bytes += vantrel::bench::CopyThroughLineStream(LargeFile(), out);
  state.SetBytesProcessed(bytes);
  std::filesystem::remove(out);
}

// The floor: the file copied in 1 MiB blocks with stdio, as a copy program does it.
// `synced`: the copy and its folder are flushed to the disk before it counts as done, as the
// engine does with every new file. On a RAM file system that costs nothing; on a disk it is
// most of the time.
void CopyPlainly(benchmark::State& state, bool synced) {
  const std::string out = Scratch("vantrel-bench-walk-plain.new");
  std::vector<char> block(std::size_t{1} << 20);
  std::int64_t bytes = 0;
  for (auto _ : state) {
    std::FILE* in = std::fopen(LargeFile().c_str(), "rb");
    std::FILE* to = std::fopen(out.c_str(), "wb");
    for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), in)) > 0;) {
      std::fwrite(block.data(), 1, got, to);
      bytes += static_cast<std::int64_t>(got);
    }
    std::fclose(in);
    if (synced) {
      int error = 0;
      vantrel::platform::SyncFileToDisk(to, error);
      vantrel::platform::SyncFolderOf(out, error);
    }
    std::fclose(to);
  }
  state.SetBytesProcessed(bytes);
  std::filesystem::remove(out);
}

void PlainBufferedCopy(benchmark::State& state) {
  CopyPlainly(state, false);
}

void PlainBufferedCopySynced(benchmark::State& state) {
  CopyPlainly(state, true);
}

void WalkKeepAll(benchmark::State& state) {
  std::int64_t bytes = 0;
  for (auto _ : state) bytes += Walk(LargeFile(), DecisionChoice::Keep);
  state.SetBytesProcessed(bytes);
}

void WalkDeleteAll(benchmark::State& state) {
  std::int64_t bytes = 0;
  for (auto _ : state) bytes += Walk(LargeFile(), DecisionChoice::Delete);
  state.SetBytesProcessed(bytes);
}

BENCHMARK(PlainBufferedCopy)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(PlainBufferedCopySynced)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(LineStreamCopy)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(WalkKeepAll)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(WalkDeleteAll)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// Keeps each benchmark's time per iteration, to report it against the copy.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        seconds[run.benchmark_name()] = run.real_accumulated_time / run.iterations;
      }
    }
  }
};

// Peak resident memory (KiB) of a child process that walks `path` with Delete for all.
long ChildPeakKiB(const std::string& self, const std::string& path) {
  std::vector<std::string> args = {self, "--walk-child", path};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--walk-child") == 0) {
    Walk(argv[2], DecisionChoice::Delete);
    Walk(argv[2], DecisionChoice::Keep);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  LargeFile();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  for (const char* baseline : {"PlainBufferedCopy", "PlainBufferedCopySynced", "LineStreamCopy"}) {
    const auto copy = reporter.seconds.find(std::string(baseline) + "/min_time:3.000/real_time");
    if (copy == reporter.seconds.end()) continue;
    std::cout << "\nTime against " << baseline << " (" << copy->second * 1000 << " ms):\n";
    for (const auto& [name, s] : reporter.seconds) {
      std::cout << "  " << name.substr(0, name.find('/')) << ": " << s / copy->second << "\n";
    }
  }

  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const std::string small = WriteMailFile("vantrel-bench-walk-64.mbox", 64ll << 20);
  const long small_kib = ChildPeakKiB(self, small);
  const long large_kib = ChildPeakKiB(self, LargeFile());
  std::cout << "\nPeak memory of the walk (Keep and Delete for all): 64 MiB file " << small_kib
            << " KiB, 256 MiB file " << large_kib << " KiB, ratio "
            << static_cast<double>(large_kib) / static_cast<double>(small_kib) << "\n";
  for (const std::string& p : {small, LargeFile()}) {
    std::filesystem::remove(p);
    std::filesystem::remove(NewFilePathFor(p));
  }
  return 0;
}
