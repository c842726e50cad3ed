// The platform's TnefReader: each winmail.dat is read by the helper program vantrel-tnef
// (libytnef) in a process of its own, whose output is captured. A crash, a hang or any text
// the library prints there never reaches the run: the winmail.dat is then told unreadable.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "tnef_reader.h"

namespace vantrel::tnef {

class ChildTnefReader final : public TnefReader {
 public:
  explicit ChildTnefReader(std::string helperPath,
                           std::chrono::milliseconds timeLimit = std::chrono::seconds(60))
      : helperPath_(std::move(helperPath)), timeLimit_(timeLimit) {}
  TnefReading Read(std::string_view tnef) const override;

 private:
  std::string helperPath_;
  std::chrono::milliseconds timeLimit_;
};

// vantrel-tnef beside the running program, else the one of the build tree.
std::string DefaultTnefHelperPath();
// The reader the front ends give their runs.
std::shared_ptr<const TnefReader> MakeTnefReader();

}  // namespace vantrel::tnef
