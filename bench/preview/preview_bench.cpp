// The 1/4 and full-size previews of a 4000 × 3000 photograph, against djpeg writing the same
// BMP file (-bmp -dct int, same scale) in the same run. Reported as ratios ours / djpeg, for
// the whole preview (JPEG bytes to a loaded QImage) and for the JPEG-file-to-BMP-file step
// alone, which is what djpeg does.
#include <benchmark/benchmark.h>

#include <QImage>
#include <cstdio>
#include <map>
#include <string>

#include "jpeg_load.h"
#include "jpeg_maker.h"
#include "jpeg_to_bmp.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

using vantrel::testing::JpegPattern;
using vantrel::testing::JpegSpec;

// Holds one picture both as bytes and as a file, so the in-memory preview, the file conversion and
// djpeg all work from the same JPEG. The file lies in `scratch`, which therefore has to live as
// long as `path` is used.
struct Photograph {
  Photograph() {
    JpegSpec spec;
    spec.width = 4000;
    spec.height = 3000;
    spec.pattern = JpegPattern::Photograph;
    spec.quality = 88;
    jpeg = vantrel::testing::MakeJpeg(spec);
    path = scratch.Path() + "/photograph.jpg";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(jpeg.data(), 1, jpeg.size(), f);
    std::fclose(f);
  }
  vantrel::PreviewTempDir scratch;
  std::vector<std::uint8_t> jpeg;
  std::string path;
};

Photograph& Photo() {
  static Photograph photo;
  return photo;
}

// The benchmark argument is the scale's denominator: 4 asks for the 1/4 preview, 1 for full size.
// The temporary directory is made before the loop, so creating it is not timed.
void BM_Preview(benchmark::State& state) {
  vantrel::PreviewTempDir temp;
  vantrel::WJpeg options;
  options.scale = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    QImage picture;
    if (!vantrel::LoadFromBuffer(options, Photo().jpeg, picture, temp)) {
      // The error marks the run, and RatioReporter then leaves it out of the ratios.
      state.SkipWithError("conversion failed");
      break;
    }
    benchmark::DoNotOptimize(picture.constBits());
  }
}

void BM_JpegToBmp(benchmark::State& state) {
  const std::string out = Photo().scratch.Path() + "/ours.bmp";
  vantrel::WJpeg options;
  options.scale = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    // Opened anew in each pass, since the conversion has to read from the start of the file.
    std::FILE* in = std::fopen(Photo().path.c_str(), "rb");
    const auto result = vantrel::ConvertJpegToBmp(options, in, out.c_str());
    // Closed before the result is looked at, so the early exit leaves no file open.
    std::fclose(in);
    if (result != vantrel::JpegToBmpResult::Written) {
      state.SkipWithError("conversion failed");
      break;
    }
  }
}

// Each pass starts a djpeg process, so its start-up counts in the baseline. An argument of 4
// becomes the scale "1/4".
void BM_Djpeg(benchmark::State& state) {
  const std::string out = Photo().scratch.Path() + "/djpeg.bmp";
  const std::string scale = "1/" + std::to_string(state.range(0));
  for (auto _ : state) {
    if (vantrel::testing::RunProgram({"djpeg", "-bmp", "-dct", "int", "-scale", scale, "-outfile",
                                      out, Photo().path}) != 0) {
      state.SkipWithError("djpeg failed or is not installed");
      break;
    }
  }
}

// Arg and UseRealTime shape the reported names, as in "BM_Djpeg/4/real_time"; main looks the times
// up by exactly these, so a change here needs one there.
BENCHMARK(BM_Djpeg)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Preview)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegToBmp)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Collects every run's time so that main can report ours against djpeg's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // The adjusted time is per iteration in the benchmark's own unit. All three use
      // milliseconds, so the times can be divided directly.
      if (!run.error_occurred) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Photo();  // made once, outside every timing
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto time = [&](const std::string& name, const char* size) {
    const auto it = reporter.times.find(name + "/" + size + "/real_time");
    // 0.0 stands for a benchmark that failed or was filtered out on the command line.
    return it == reporter.times.end() ? 0.0 : it->second;
  };
  for (const char* size : {"4", "1"}) {
    const double djpeg = time("BM_Djpeg", size);
    // Without a djpeg time there is nothing to divide by, so this size prints no ratios. With one,
    // 30 ms against 25 ms prints 1.20.
    if (djpeg <= 0) continue;
    std::printf(
        "1/%s, preview (JPEG bytes to QImage) against djpeg -bmp: %.2f (target at most 1.20)\n",
        size, time("BM_Preview", size) / djpeg);
    std::printf("1/%s, JPEG file to BMP file against djpeg -bmp:        %.2f\n", size,
                time("BM_JpegToBmp", size) / djpeg);
  }
  benchmark::Shutdown();
  return 0;
}
