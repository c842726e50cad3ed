// Fuzz target of what a run feeds libytnef: the bytes of a winmail.dat. They go to the
// reading process as a run gives them, and what comes back goes through the engine in a
// message, held to
//  - the run's process never fails, whatever the reading process does; a reading either
//    gives contents or a reason;
//  - names are valid UTF-8 without control characters;
//  - with Keep for every stop the new file is the mail file byte for byte;
//  - with every file inside deleted, no winmail.dat is left, each file is listed, and the
//    text is there as its own part.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "child_tnef_reader.h"
#include "fuzz_check.h"
#include "tnef_mail.h"
#include "utf8.h"

namespace vantrel::fuzz {
namespace {

// The reading already made, given to the engine's runs, so that each input starts the
// reading process once.
class ReadingGiven final : public TnefReader {
 public:
  explicit ReadingGiven(TnefReading reading) : reading_(std::move(reading)) {}
  TnefReading Read(std::string_view) const override { return reading_; }

 private:
  TnefReading reading_;
};

bool CleanName(const std::string& name) {
  if (RepairUtf8(name) != name) return false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

void Run(std::string_view tnef) {
  // Well below libFuzzer's own time limit: a hang in the library is a refusal, not a fault.
  static const tnef::ChildTnefReader reader(tnef::DefaultTnefHelperPath(), std::chrono::seconds(5));
  TnefReading reading = reader.Read(tnef);
  Check(reading.Contents.has_value() == reading.Problem.empty(), "contents or a reason",
        reading.Problem);
  if (reading.Contents) {
    for (const TnefFile& file : reading.Contents->Files)
      Check(CleanName(file.Name), "file name clean UTF-8", file.Name);
  }
  const auto given = std::make_shared<ReadingGiven>(reading);
  const std::string mail = testing::MailWithWinmailDat(std::string(tnef));

  testing::WalkRun keep;
  keep.state.Options.TnefFiles = given;
  Check(keep.Run(mail) == mail, "kept everywhere, the mail as it was");

  const bool holdsFiles =
      reading.Contents && !reading.Contents->IsCalendarItem() && !reading.Contents->Files.empty();
  if (!holdsFiles) return;
  testing::WalkRun remove;
  remove.state.Options.TnefFiles = given;
  const std::string out = remove.RunDeciding(mail, [](const AttachmentFound& found) {
    return found.holdsFiles ? testing::Keep() : testing::Delete();
  });
  Check(out.find("application/ms-tnef") == std::string::npos, "no winmail.dat left");
  for (const TnefFile& file : reading.Contents->Files) {
    const std::string name = file.Name.empty() ? "Untitled Attachment" : file.Name;
    Check(out.find("Attachment \"" + name + "\" was deleted") != std::string::npos, "file listed",
          name);
  }
  if (!reading.Contents->BodyType.empty())
    Check(out.find("Content-Type: " + reading.Contents->BodyType) != std::string::npos,
          "the text kept as a part", reading.Contents->BodyType);
}

}  // namespace
}  // namespace vantrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vantrel::fuzz::Run(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
