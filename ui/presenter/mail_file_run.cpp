/*
 * Runs one mail file through the engine and words what the window says about it. Start sets the
 * option, notes the file's size and begins the message count before it starts the run, because the
 * walk goes to its first stop inside StartProcessingRun. FinishAtClose takes a run that still
 * waits to its end, and ResultText compares the size noted at the start with that of the new file.
 */
#include "mail_file_run.h"

#include <filesystem>
#include <system_error>

#include "decision.h"
#include "processing_run.h"

namespace vantrel {

namespace {

std::string Count(std::int64_t n, const char* one, const char* many) {
  return GroupedNumber(n) + " " + (n == 1 ? one : many);
}

}  // namespace

void MailFileRun::Start(const std::optional<std::string>& path, bool counted) {
  state_.Options.NewFileMustBeNew = true;
  if (counted && path) {
    counter_.Start(*path);
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(*path, ec);
    // A size that cannot be read is noted as 0, so ResultText then has no saving to tell.
    bytesBefore_ = ec ? 0 : static_cast<std::int64_t>(size);
  }
  StartProcessingRun(state_, path);
}

void MailFileRun::FinishAtClose() {
  // A Keep lets the walk go on to its next stop, so one is not enough: this repeats until the
  // state is no longer Waiting.
  while (state_.State == RunState::Waiting) {
    state_.Options.ShowsPreviews = false;
    CarryOut(state_, DecisionChoice::Keep);
  }
}

std::string MailFileRun::CancelQuestion() const {
  return "What was done so far is kept, and the rest of the mail file goes into the new file\n" +
         state_.NewFilePath +
         "\nas it is, so that it holds every message.\n\nCancel "
         "anyway?";
}

std::string MailFileRun::ResultText() const {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(state_.NewFilePath, ec);
  const std::int64_t bytesAfter =
      ec ? state_.Stream.NewFileBytes() : static_cast<std::int64_t>(size);
  std::string text = Count(bytesBefore_, "byte", "bytes") + " before, " +
                     Count(bytesAfter, "byte", "bytes") + " after";
  // 5,000 bytes before and 1,200 after give " (3,800 saved)"; a result that is as large or larger
  // adds nothing.
  if (bytesBefore_ > bytesAfter)
    text += " (" + GroupedNumber(bytesBefore_ - bytesAfter) + " saved)";
  const std::string mailName = FileNameOf(state_.MailFilePath);
  text += ".\n\nThe new file\n" + state_.NewFilePath + "\nholds the result; the mail file " +
          mailName +
          " is unchanged and remains the one your mail program uses.\n\nTo use the new file, "
          "put " +
          mailName + " aside as your backup, then rename " + FileNameOf(state_.NewFilePath) +
          " to " + mailName + ".";
  if (!earlierMovedTo_.empty())
    text += "\n\nThe new file of the earlier run is now\n" + earlierMovedTo_;
  return text;
}

}  // namespace vantrel
