#pragma once

// Test cases named by their name field: the name of the case in test listings and in messages.
// In the unnamed namespace of each test, as the cases themselves are, so that GoogleTest finds
// PrintTo beside them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace text {
namespace {

template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}
template <class Case>
requires requires(const Case& c) {
  c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

}  // namespace
}  // namespace text
