/*
 * Builds the notice in three steps: one sentence is composed, cut into words no wider than a line,
 * and packed into lines greedily until the rows run out.
 */
#include "size_notice.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "screen.h"

namespace mergeloom {

namespace {

std::string notice_text(int columns, int rows) {
  return "mergeloom needs a terminal of at least " + std::to_string(kScreenColumns) +
         " columns and " + std::to_string(kScreenRows) + " rows; this one is " +
         std::to_string(columns) + "x" + std::to_string(rows) +
         ". Enlarge it to go on, or press Ctrl-C to quit.";
}

// The words of `text`, each cut into pieces of at most `width` characters.
std::vector<std::string_view> words_of(std::string_view text, std::size_t width) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while ((at = text.find_first_not_of(' ', at)) != std::string_view::npos) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    // Width 5 cuts "mergeloom" into "merge" and "loom"; a width of 0 would never advance.
    for (std::size_t piece = at; piece < end; piece += width) {
      words.push_back(text.substr(piece, std::min(width, end - piece)));
    }
    at = end;
  }
  return words;
}

}  // namespace

std::vector<std::string> size_notice(int columns, int rows) {
  std::vector<std::string> lines;
  if (columns < 1 || rows < 1) return lines;
  const auto width = static_cast<std::size_t>(columns);
  // The words are views into this string, so it must outlive the loop.
  const std::string text = notice_text(columns, rows);
  for (std::string_view word : words_of(text, width)) {
    // The 1 is the joining space: at width 30 the first line holds 29 characters, so adding "at"
    // would need 32.
    if (!lines.empty() && lines.back().size() + 1 + word.size() <= width) {
      lines.back() += ' ';
      lines.back() += word;
    } else if (lines.size() < static_cast<std::size_t>(rows)) {
      lines.emplace_back(word);
    } else {
      break;
    }
  }
  return lines;
}

}  // namespace mergeloom
