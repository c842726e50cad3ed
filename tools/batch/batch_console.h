// Standard output and standard error of a run over several mail files at once: what each
// file's run prints comes out in the order of the files, as if they ran one after another,
// and one progress line sums up the files being read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "progress_meter.h"

namespace vantrel::batch {

enum class Channel { Out, Err };

class BatchConsole {
 public:
  // `sizes`: the byte size of each file, in the order their output must keep.
  BatchConsole(std::vector<std::int64_t> sizes, bool showProgress);
  BatchConsole(const BatchConsole&) = delete;
  BatchConsole& operator=(const BatchConsole&) = delete;

  // The first file not done yet prints at once; the others keep their text until it is
  // their turn.
  void Write(std::size_t file, Channel channel, std::string_view text);
  void Started(std::size_t file, std::string name);
  void Progress(std::size_t file, std::int64_t bytesRead);
  void Done(std::size_t file);
  // Output that belongs to no file (the final table), after every file is done.
  void WriteAfterAll(Channel channel, std::string_view text);

 private:
  struct Slot {
    std::vector<std::pair<Channel, std::string>> pending;
    std::string name;
    std::int64_t size = 0;
    std::int64_t bytesRead = 0;
    bool running = false;
    bool done = false;
  };

  void Emit(Channel channel, std::string_view text);
  void ShowProgress();

  std::mutex mutex_;
  std::vector<Slot> slots_;
  std::size_t head_ = 0;
  std::int64_t totalBytes_ = 0;
  std::int64_t bytesOfDoneFiles_ = 0;
  std::size_t filesDone_ = 0;
  Channel lastChannel_ = Channel::Err;
  ProgressMeter meter_;
};

// Where the output of one walk of the engine goes.
class WalkOutput {
 public:
  virtual ~WalkOutput() = default;
  virtual void Out(std::string_view text) = 0;
  virtual void Err(std::string_view text) = 0;
  virtual void Progress(std::int64_t bytesRead) = 0;
};

// What one file's run prints, through the console, in its place in the order.
class FileConsole final : public WalkOutput {
 public:
  FileConsole(BatchConsole& console, std::size_t file) : console_(console), file_(file) {}
  void Out(std::string_view text) override { console_.Write(file_, Channel::Out, text); }
  void Err(std::string_view text) override { console_.Write(file_, Channel::Err, text); }
  void Progress(std::int64_t bytesRead) override { console_.Progress(file_, bytesRead); }

 private:
  BatchConsole& console_;
  std::size_t file_;
};

}  // namespace vantrel::batch
