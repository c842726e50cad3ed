// Rows of a parameterised test named by their `name` field, so that one row runs alone:
// --gtest_filter='*/ItsName' or ctest -R ItsName. A name written as words ("padding one")
// becomes one identifier ("PaddingOne").
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vantrel::testing {

inline std::string IdentifierOf(std::string_view words) {
  std::string out;
  bool wordStart = true;
  for (char c : words) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit) {
      wordStart = true;
      continue;
    }
    out += wordStart && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    wordStart = false;
  }
  return out.empty() ? "Row" : out;
}

struct RowName {
  template <typename Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    return IdentifierOf(info.param.name);
  }
};

}  // namespace vantrel::testing
