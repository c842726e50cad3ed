// Rows of a parameterised test named by their `name` field, a C identifier, so that one row
// runs alone: --gtest_filter='*/ItsName' or ctest -R ItsName.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace vantrel::testing {

struct RowName {
  template <typename Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    return info.param.name;
  }
};

}  // namespace vantrel::testing
