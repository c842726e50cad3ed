// The baseline the engine's benchmarks compare with: the mail file copied line by line
// through the line stream, every line read and written, nothing looked at.
#pragma once

#include <cstdint>
#include <string>

#include "line_stream.h"

namespace vantrel::bench {

// Returns the bytes read.
inline std::int64_t CopyThroughLineStream(const std::string& mailFile, const std::string& out) {
  LineStream stream;
  std::string error;
  stream.OpenMailFile(mailFile, error);
  stream.CreateNewFile(out, error);
  while (stream.ReadMailLine() > 0) stream.WriteCurrentLine();
  stream.FinishNewFile(error);
  return stream.MailFilePosition();
}

}  // namespace vantrel::bench
