// Copying a mail file through the line stream, against a plain buffered copy of the same
// file in the same run. The ratio copy-speed / line-stream-speed is what matters.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "line_stream_copy.h"

namespace {

std::string Scratch(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

// A mail-like file: CR LF lines, mostly 76-character base64 lines with some header text.
const std::string& MailFile() {
  // The lambda runs on the first call only, so the file is written once and later calls just
  // return its path.
  static const std::string path = [] {
    const std::string p = Scratch("vantrel-bench-lines.mbox");
    const std::int64_t target = 256ll << 20;
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::string block;
    for (int m = 0; m < 64; ++m) {
      block += "From - Mon Jan 12 23:30:00 2004\r\nSubject: message " + std::to_string(m) +
               "\r\nContent-Type: text/plain\r\n\r\n";
      for (int i = 0; i < 200; ++i)
        block += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAx\r\n";
      block += "a short line\r\n\r\n";
    }
    // Whole blocks are appended until the target is reached, so the file ends on a message
    // boundary and may pass 256 MiB by less than one block.
    for (std::int64_t written = 0; written < target; written += block.size())
      std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
    return p;
  }();
  return path;
}

void PlainBufferedCopy(benchmark::State& state) {
  const std::string out = Scratch("vantrel-bench-copy.out");
  std::vector<char> buffer(1 << 20);
  std::int64_t bytes = 0;
  // Opening and closing both files is part of each timed pass; "wb" empties the copy first, so it
  // never grows beyond one mail file.
  for (auto _ : state) {
    std::FILE* in = std::fopen(MailFile().c_str(), "rb");
    std::FILE* o = std::fopen(out.c_str(), "wb");
    std::size_t got;
    // The last read is usually short, so only `got` bytes are written; a read of 0 ends the loop.
    while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
      std::fwrite(buffer.data(), 1, got, o);
      bytes += static_cast<std::int64_t>(got);
    }
    std::fclose(in);
    std::fclose(o);
  }
  state.SetBytesProcessed(bytes);
  std::filesystem::remove(out);
}

void LineStreamCopy(benchmark::State& state) {
  const std::string out = Scratch("vantrel-bench-stream.out");
  std::int64_t bytes = 0;
  // Sums the read position reached in each pass, so this rate counts input bytes just as
  // PlainBufferedCopy does and the two can be compared.
  for (auto _ : state) bytes += vantrel::bench::CopyThroughLineStream(MailFile(), out);
  state.SetBytesProcessed(bytes);
  std::filesystem::remove(out);
}

// Wall-clock time includes waiting for the disk, which CPU time would leave out.
BENCHMARK(PlainBufferedCopy)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(LineStreamCopy)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Must follow the runs, as both benchmarks read this file.
  std::filesystem::remove(MailFile());
  return 0;
}
