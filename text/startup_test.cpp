/*
 * Checks how a command tail is split: which words stay, which become stream names, and where the
 * limit of 32 words cuts. The first test runs over a table of short tails, the second builds one
 * long tail.
 */
#include "startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace text {
namespace {

// Takes the first count entries, since the rest of the array holds empty views that would spoil
// the comparison.
std::vector<std::string_view> words_of(const CommandWords& split) {
  return {split.words.begin(), split.words.begin() + static_cast<long>(split.count)};
}

struct SplitCase {
  const char* name;
  std::vector<const char*> tail;
  std::vector<std::string_view> words;
  std::string_view input;
  std::string_view output;
  bool append;
};
// GoogleTest finds this by argument-dependent lookup and prints a failing case by its name.
void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.name;
}

class SplitCommandWordsOf : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandWordsOf, TakesOutTheRedirectionWords) {
  const SplitCase& c = GetParam();
  const CommandWords split = split_command_words(c.tail);
  EXPECT_EQ(words_of(split), c.words);
  EXPECT_EQ(split.input_name, c.input);
  EXPECT_EQ(split.output_name, c.output);
  EXPECT_EQ(split.append_output, c.append);
}

// A bare sign does not take the next word as its name: < followed by x leaves the input name empty
// and keeps x as a word.
INSTANTIATE_TEST_SUITE_P(
    Tails, SplitCommandWordsOf,
    ::testing::Values(
        SplitCase{"Empty", {}, {"c"}, "", "", false},
        SplitCase{"InputAndOutput",
                  {"-d", "<in", "a", ">out", "b"},
                  {"c", "-d", "a", "b"},
                  "in",
                  "out",
                  false},
        SplitCase{"AppendAndSetting", {">>log", "=4096", "-fu"}, {"c", "-fu"}, "", "log", true},
        SplitCase{"LastOutputCounts", {">one", ">>two", ">three"}, {"c"}, "", "three", false},
        SplitCase{"BareSignsAreTheConsole", {"<", "x", ">", "y"}, {"c", "x", "y"}, "", "", false},
        SplitCase{"LongNamesWhole",
                  {"<abcdefghijklmnopqrst", ">>ABCDEFGHIJKLMNOPQRST"},
                  {"c"},
                  "abcdefghijklmnopqrst",
                  "ABCDEFGHIJKLMNOPQRST",
                  true},
        SplitCase{"SignsInsideWords", {"a=b", "-x<y"}, {"c", "a=b", "-x<y"}, "", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitCommandWords, KeepsAtMostThirtyTwoWordsAndIgnoresTheRest) {
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back(std::string(1, 'w').append(std::to_string(i)));
  std::vector<const char*> tail;
  for (const std::string& name : names) tail.push_back(name.c_str());
  // Goes in after w4, well before the words are full, so it is still read as a redirection.
  tail.insert(tail.begin() + 5, "<early");
  tail.push_back(">late");
  const CommandWords split = split_command_words(tail);
  ASSERT_EQ(split.count, kMaxWords);
  // Place 0 holds c, so w0 is at 1 and w30 at 31; <early took no place.
  EXPECT_EQ(split.words[31], "w30");
  EXPECT_EQ(split.input_name, "early");
  // The loop ended at the limit, before it reached >late.
  EXPECT_EQ(split.output_name, "");
}

}  // namespace
}  // namespace text
