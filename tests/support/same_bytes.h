// Comparing whole files. On a difference the failure tells the sizes, the offset where the
// two first differ and a little of each side from a few bytes before it, instead of two
// texts of many kilobytes or, as EXPECT_TRUE(a == b) gives, nothing at all.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

namespace vantrel::testing {

// `bytes` from `from`, at most `count` of them, with line ends, control bytes and bytes
// above 0x7E written as escapes so that the excerpt stays on one line.
inline std::string Excerpt(std::string_view bytes, std::size_t from, std::size_t count) {
  std::string out = from > 0 ? "..." : "";
  for (const char c : bytes.substr(std::min(from, bytes.size()), count)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte > 0x7E) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  if (from + count < bytes.size()) out += "...";
  return out;
}

inline ::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected) {
  const auto differs =
      std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first;
  if (differs == actual.end() && actual.size() == expected.size()) {
    return ::testing::AssertionSuccess();
  }
  const std::size_t offset = static_cast<std::size_t>(differs - actual.begin());
  const std::size_t from = offset > 16 ? offset - 16 : 0;
  return ::testing::AssertionFailure()
         << actual.size() << " bytes against " << expected.size()
         << " expected; they first differ at offset " << offset << "\n  actual:   \""
         << Excerpt(actual, from, 48) << "\"\n  expected: \"" << Excerpt(expected, from, 48)
         << "\"";
}

// The files of two folders by relative name (as FilesUnder gives them): the same names, and
// each file the same bytes.
inline ::testing::AssertionResult SameFiles(const std::map<std::string, std::string>& actual,
                                            const std::map<std::string, std::string>& expected) {
  for (const auto& [name, bytes] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) return ::testing::AssertionFailure() << name << " is missing";
    if (const auto same = SameBytes(found->second, bytes); !same) {
      return ::testing::AssertionFailure() << name << ": " << same.message();
    }
  }
  for (const auto& [name, bytes] : actual) {
    if (!expected.contains(name)) return ::testing::AssertionFailure() << name << " is extra";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vantrel::testing
