// Checks of the fuzz targets' oracles: a failed check prints what failed and aborts, which
// libFuzzer reports as a crash and keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vantrel::fuzz {

[[noreturn]] inline void Fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  if (!detail.empty()) {
    std::fprintf(stderr, "  [%.*s]\n", static_cast<int>(detail.size()), detail.data());
  }
  std::fflush(stderr);
  std::abort();
}

inline void Check(bool ok, const char* what, std::string_view detail = {}) {
  if (!ok) Fail(what, detail);
}

}  // namespace vantrel::fuzz
