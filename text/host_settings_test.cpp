/*
 * Checks how leading host options are read and how misuse is reported, word for word. The first
 * tests use fixed tails: what is taken, how many words it uses up, and which message a bad option
 * or a late double-dash word gets. The last test walks host_option_table() instead, so a new row
 * is tried in both modes without a new case here.
 */
#include "host_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace text {
namespace {

struct Read {
  std::optional<HostSettings> settings;
  std::string problem;
};
// The tail's vector ends with this call, but the result stays usable: the settings keep no view of
// the words, and the backup suffix is a string of its own.
Read read(std::vector<const char*> tail) {
  Read r;
  r.settings = read_host_settings(tail, r.problem);
  return r;
}

TEST(HostSettings, TakesTheOptionsBeforeTheFirstOtherWord) {
  // The first word is no host option, so reading stops at once and the "--unix" after it is not
  // seen.
  const Read none = read({"-u", "--unix", "in", "out"});
  ASSERT_TRUE(none.settings);
  EXPECT_EQ(none.settings->words, 0u);
  EXPECT_FALSE(none.settings->unix_text);

  const Read some = read({"--unix", "--utf8", "--codepage", "850", "-t", "in", "out"});
  ASSERT_TRUE(some.settings);
  // The page number counts as a word of its own: --unix, --utf8, --codepage and 850 make 4.
  EXPECT_EQ(some.settings->words, 4u);
  EXPECT_TRUE(some.settings->unix_text && some.settings->utf8);
  EXPECT_EQ(some.settings->text_page().number(), 850);
  EXPECT_EQ(read({"--unix", "x"}).settings->text_page().number(), 437);

  // With '=' the value is part of the option's word, and the options here need no fixed order
  // among themselves.
  const Read in_place = read({"--in-place", "--backup=.bak", "--keep-date", "--force",
                              "--follow-symlinks", "--codepage=866", "-u", "a"});
  ASSERT_TRUE(in_place.settings);
  const InPlaceSettings& s = in_place.settings->in_place;
  EXPECT_TRUE(s.enabled && s.keep_date && s.force && s.follow_symlinks);
  EXPECT_EQ(s.backup_suffix, ".bak");
  EXPECT_EQ(in_place.settings->code_page->number(), 866);
  // The word after a bare --backup is not its suffix: "-u" is left for the letters and the default
  // "~" is used.
  EXPECT_EQ(read({"--in-place", "--backup", "-u", "a"}).settings->in_place.backup_suffix, "~");

  // --help and --version are options too; "--" ends the options and is taken with them.
  const Read help = read({"--unix", "--help", "-t", "in"});
  EXPECT_EQ(help.settings->words, 2u);
  EXPECT_TRUE(help.settings->help && !help.settings->version);
  EXPECT_TRUE(read({"--version"}).settings->version);
  const Read ended = read({"--unix", "--", "--in-place", "in", "out"});
  // The "--" is counted, which makes 2, and the "--in-place" behind it is an ordinary word.
  EXPECT_EQ(ended.settings->words, 2u);
  EXPECT_FALSE(ended.settings->in_place.enabled);
  EXPECT_EQ(read({"--verbose", "in", "out"}).settings->words, 0u);  // left to the letters' place
}

TEST(HostSettings, RefusesADoubleDashWordInTheLettersPlace) {
  struct Case {
    const char* word;
    std::optional<std::string> problem;
  };
  // The first four are in no row of the table, the next two are known options that came too late,
  // and the rest do not begin with "--" and so give no problem. The escape character must come out
  // as the text \033, not as the raw byte.
  const Case cases[] = {
      {"--verbose", "unknown option '--verbose'"},
      {"--n.txt", "unknown option '--n.txt'"},
      {"--\x1b[2J", "unknown option '--\\033[2J'"},
      {"--", "unknown option '--'"},
      {"--unix", "option '--unix' after '--' or a redirection word: the host's options come first"},
      {"--codepage=850",
       "option '--codepage=850' after '--' or a redirection word: the host's options come first"},
      {"-t", std::nullopt},
      {"-", std::nullopt},
      {"-h", std::nullopt},
      {"in", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(refused_letters_word(c.word), c.problem) << c.word;
}

TEST(HostSettings, RefusesOptionsUsedWrongly) {
  struct Case {
    std::vector<const char*> tail;
    std::string problem;
  };
  // "85O" ends in the letter O, so its leading digits alone must not pass as a number. "--backup"
  // and "--backup=" fail for different reasons: the first lacks --in-place, the second has it but
  // gives an empty suffix.
  const Case cases[] = {
      {{"--utf8", "in", "out"}, "--utf8 needs --unix"},
      {{"--codepage"}, "--codepage needs a page number (" + code_page_numbers() + ")"},
      {{"--codepage", "85O"}, "unknown code page '85O'; the pages are " + code_page_numbers()},
      {{"--codepage=\x1b"}, "unknown code page '\\033'; the pages are " + code_page_numbers()},
      {{"--unix=1"}, "--unix takes no value"},
      {{"--backup"}, "--backup needs --in-place"},
      {{"--in-place", "--backup="}, "--backup= needs a suffix"},
      {{"--in-place", "--backup=a/b"}, "the suffix of --backup cannot hold a '/'"},
      {{"--keep-date"}, "--keep-date needs --in-place"},
      {{"--force"}, "--force needs --in-place"},
      {{"--follow-symlinks"}, "--follow-symlinks needs --in-place"},
      {{"--help=all"}, "--help takes no value"},
  };
  for (const Case& c : cases) {
    const Read r = read(c.tail);
    EXPECT_FALSE(r.settings) << c.problem;
    EXPECT_EQ(r.problem, c.problem);
  }
}

// Each host option is taken in the modes its row names (after the option it needs) and refused in
// every other.
TEST(HostSettings, EveryOptionIsTakenInItsModesAndRefusedInTheOthers) {
  for (const HostOptionRow& row : host_option_table()) {
    // An option that opens a mode would itself change the mode under test, so it is left out.
    if (row.opens != 0) continue;
    for (const unsigned mode : {kDosCommandLine, kInPlaceMode}) {
      std::vector<std::string> words;
      for (const HostOptionRow& opener : host_option_table()) {
        // No row opens the DOS command line, so for that mode nothing is added; for the other one
        // this adds --in-place.
        if (opener.opens == mode) words.emplace_back(opener.name);
      }
      // Without the needed option, --utf8 would be refused for lacking --unix, and the result
      // would say nothing about its modes.
      if (!row.needs.empty()) words.emplace_back(row.needs);
      words.emplace_back(row.name);
      // The value must be a page that exists, or the refusal would come from the value and not
      // from the mode.
      if (row.value == HostOptionRow::Value::kRequired) words.emplace_back("850");
      std::vector<const char*> tail;
      // The pointers are taken only once words is complete, since a vector that grows may move its
      // strings and leave earlier c_str() results dangling.
      for (const std::string& word : words) tail.push_back(word.c_str());
      tail.push_back("-t");
      const Read r = read(tail);
      // For --backup, whose modes is 2, the tail "--backup -t" must be refused in mode 1 and
      // "--in-place --backup -t" taken in mode 2.
      EXPECT_EQ(r.settings.has_value(), (row.modes & mode) != 0)
          << row.name << " in mode " << mode << ": " << r.problem;
    }
  }
}

}  // namespace
}  // namespace text
