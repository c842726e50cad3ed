// The two base64 decoders of the engine against a plain scalar table-driven decoder, over
// the same 64 MiB of 76-character lines in the same run; the body decoder both line by line
// and in the read buffer's pieces, as attachment bodies are decoded. Every benchmark reports bytes
// of input per second; the ratios to PlainTableDecoder are what matter (compare_with_coreutils.sh
// prints them, with `base64 -d` of the same data beside them).
//
//   bench_base64 --write-data FILE   writes the data as a file of LF-ended lines and exits.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base64_body_decoder.h"
#include "base64_line.h"

namespace {

constexpr std::size_t kLineLength = 76;
constexpr std::size_t kLineStride = kLineLength + 1;  // with its LF
constexpr std::size_t kTextSize = 64u << 20;

// LF-ended lines of 76 base64 characters encoding random bytes, the last line padded.
const std::string& Text() {
  static const std::string text = [] {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 random(64);
    std::string t;
    t.reserve(kTextSize + kLineStride);
    while (t.size() + kLineStride <= kTextSize) {
      for (std::size_t i = 0; i < kLineLength; ++i) t += kAlphabet[random() & 63];
      t += '\n';
    }
    t.replace(t.size() - 3, 2, "==");
    return t;
  }();
  return text;
}

std::size_t LineCount() {
  return Text().size() / kLineStride;
}

// The baseline: one 256-entry table, four look-ups and a validity test per group, the
// padding handled at the first group that is not clean.
constexpr std::uint8_t kInvalid = 0x80;
constexpr std::array<std::uint8_t, 256> MakePlainTable() {
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table) entry = kInvalid;
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  return table;
}
constexpr std::array<std::uint8_t, 256> kPlainTable = MakePlainTable();

std::size_t PlainTableDecode(const char* text, std::size_t count, std::uint8_t* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  std::uint8_t* const start = out;
  for (std::size_t i = 0; i + 4 <= count; i += 4) {
    const std::uint8_t a = kPlainTable[in[i]], b = kPlainTable[in[i + 1]];
    const std::uint8_t c = kPlainTable[in[i + 2]], d = kPlainTable[in[i + 3]];
    if ((a | b | c | d) & kInvalid) {
      if (!((a | b) & kInvalid)) {
        *out++ = static_cast<std::uint8_t>(a << 2 | b >> 4);
        if (!(c & kInvalid)) *out++ = static_cast<std::uint8_t>(b << 4 | c >> 2);
      }
      break;
    }
    *out++ = static_cast<std::uint8_t>(a << 2 | b >> 4);
    *out++ = static_cast<std::uint8_t>(b << 4 | c >> 2);
    *out++ = static_cast<std::uint8_t>(c << 6 | d);
  }
  return static_cast<std::size_t>(out - start);
}

// Decodes the whole text once per iteration with `decodeText(text, out)`, which gives the
// bytes it stored in `out`.
template <typename DecodeText>
void RunOverText(benchmark::State& state, DecodeText decodeText) {
  const std::string& text = Text();
  std::vector<std::uint8_t> out(text.size());
  std::size_t produced = 0;
  for (auto _ : state) {
    produced = decodeText(text, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["decoded_bytes"] = static_cast<double>(produced);
}

template <typename DecodeLine>
void RunOverLines(benchmark::State& state, DecodeLine decodeLine) {
  RunOverText(state, [&decodeLine](const std::string& text, std::uint8_t* out) {
    std::size_t produced = 0;
    for (std::size_t line = 0, n = LineCount(); line < n; ++line) {
      produced += decodeLine(text.data() + line * kLineStride, out + produced);
    }
    return produced;
  });
}

void PlainTableDecoder(benchmark::State& state) {
  RunOverLines(state, [](const char* line, std::uint8_t* out) {
    return PlainTableDecode(line, kLineLength, out);
  });
}

void LineDecoder(benchmark::State& state) {
  RunOverLines(state, [](const char* line, std::uint8_t* out) {
    return static_cast<std::size_t>(
        vantrel::DecodeBase64Line(line, static_cast<std::int32_t>(kLineLength), out));
  });
}

void BodyDecoder(benchmark::State& state) {
  vantrel::Base64BodyDecoder decoder;
  RunOverLines(state, [&decoder](const char* line, std::uint8_t* out) {
    if (line == Text().data()) decoder.Reset();
    return decoder.DecodeLine(line, kLineLength, out);
  });
}

// As an attachment body is decoded: the lines with their line ends, handed over in the
// pieces a 4 MiB read buffer holds.
void BodyDecoderInPieces(benchmark::State& state) {
  RunOverText(state, [](const std::string& text, std::uint8_t* out) {
    constexpr std::size_t kPiece = std::size_t{4} << 20;
    vantrel::Base64BodyDecoder decoder;
    std::size_t produced = 0;
    for (std::size_t at = 0; at < text.size(); at += kPiece) {
      const std::size_t count = std::min(kPiece, text.size() - at);
      produced += decoder.DecodeLine(text.data() + at, count, out + produced);
    }
    return produced;
  });
}

BENCHMARK(PlainTableDecoder)->Unit(benchmark::kMillisecond);
BENCHMARK(LineDecoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BodyDecoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BodyDecoderInPieces)->Unit(benchmark::kMillisecond);

bool WriteData(const char* path) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(Text().data(), 1, Text().size(), file) == Text().size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-data") == 0) {
    if (WriteData(argv[2])) return 0;
    std::perror(argv[2]);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
