/*
 * Puts the output of several mail files processed at once into the order of the files. head_ is
 * the first file not done: its text goes straight out, while later files gather theirs in their
 * slots until Done moves head_ on to them. One mutex guards the slots, the counters and both
 * streams.
 */
#include "batch_console.h"

#include <cstdio>

namespace vantrel::batch {

BatchConsole::BatchConsole(std::vector<std::int64_t> sizes, bool showProgress)
    : slots_(sizes.size()), meter_(showProgress) {
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    slots_[i].size = sizes[i];
    totalBytes_ += sizes[i];
  }
}

// The caller must hold mutex_, here and in ShowProgress; neither locks it itself.
void BatchConsole::Emit(Channel channel, std::string_view text) {
  meter_.Finish();
  std::FILE* stream = channel == Channel::Out ? stdout : stderr;
  // Both may go to one terminal or file: what was written to the other comes first.
  if (channel != lastChannel_) std::fflush(channel == Channel::Out ? stderr : stdout);
  lastChannel_ = channel;
  std::fwrite(text.data(), 1, text.size(), stream);
  if (channel == Channel::Err) std::fflush(stderr);
}

void BatchConsole::Write(std::size_t file, Channel channel, std::string_view text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (file == head_) {
    Emit(channel, text);
  } else {
    slots_[file].pending.emplace_back(channel, std::string(text));
  }
}

void BatchConsole::Started(std::size_t file, std::string name) {
  const std::lock_guard<std::mutex> lock(mutex_);
  slots_[file].name = std::move(name);
  slots_[file].running = true;
}

void BatchConsole::Progress(std::size_t file, std::int64_t bytesRead) {
  const std::lock_guard<std::mutex> lock(mutex_);
  slots_[file].bytesRead = bytesRead;
  ShowProgress();
}

void BatchConsole::Done(std::size_t file) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Slot& slot = slots_[file];
  slot.done = true;
  slot.running = false;
  // From now on the file counts with its full size; ShowProgress adds bytesRead only for running
  // files, so nothing counts twice.
  bytesOfDoneFiles_ += slot.size;
  ++filesDone_;
  // Files may finish out of order. If 1 and 2 are done before 0, Done(0) prints what both kept,
  // then what 3 has so far, and 3 prints directly from then on.
  while (head_ < slots_.size() && slots_[head_].done) {
    ++head_;
    if (head_ == slots_.size()) break;
    for (const auto& [channel, text] : slots_[head_].pending) Emit(channel, text);
    slots_[head_].pending.clear();
    slots_[head_].pending.shrink_to_fit();
  }
  ShowProgress();
}

void BatchConsole::WriteAfterAll(Channel channel, std::string_view text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Emit(channel, text);
}

void BatchConsole::ShowProgress() {
  if (!meter_.Due()) return;
  std::int64_t bytes = bytesOfDoneFiles_;
  std::string current;
  for (const Slot& slot : slots_) {
    if (!slot.running) continue;
    bytes += slot.bytesRead;
    current += (current.empty() ? "" : ", ") + slot.name;
  }
  if (slots_.size() == 1) {
    meter_.Update(bytes, totalBytes_);
    return;
  }
  meter_.Update(bytes, totalBytes_,
                std::to_string(filesDone_) + "/" + std::to_string(slots_.size()) + " files  ",
                current);
}

}  // namespace vantrel::batch
