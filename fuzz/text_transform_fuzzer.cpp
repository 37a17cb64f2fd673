// transform_bytes on an arbitrary line and instruction set, against a plain
// model of the six passes: the result is never longer than the line, nothing is written past
// it, and without quote protection the passes give the same result over their own output.
//
// Input: one byte of instruction flags, one byte whose low bit keeps the line end (file mode),
// then the line (cut at its first zero byte and at 511 characters).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common_names.h"
#include "fuzz_check.h"
#include "streams.h"
#include "text_model.h"
#include "transform.h"

namespace {

using text::InstructionSet;
using text::LineEnd;

constexpr unsigned char kCanary = 0xA5;
constexpr std::size_t kSlack = 16;

// The line in a buffer of its own with canaries after it; returns the text left and checks that
// nothing after the line was touched.
std::string through_transform_bytes(const std::string& line, InstructionSet set, LineEnd end,
                                    const text::CaseMap* cases) {
  char buffer[text::kLineBufferSize + kSlack];
  std::memset(buffer, kCanary, sizeof buffer);
  std::memcpy(buffer, line.data(), line.size());
  const std::size_t length = text::transform_bytes(buffer, line.size(), set, end, cases);
  FUZZ_CHECK(length <= line.size());
  for (std::size_t i = line.size(); i < sizeof buffer; ++i) {
    FUZZ_CHECK(static_cast<unsigned char>(buffer[i]) == kCanary);
  }
  return std::string(buffer, length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto set = static_cast<InstructionSet>(data[0] & 0x7f);
  const LineEnd end = (data[1] & 1) ? LineEnd::kept : LineEnd::not_kept;
  std::string line(reinterpret_cast<const char*>(data + 2), size - 2);
  line = line.substr(0, line.find('\0'));
  // A file line holds its LF as its last character only.
  const std::size_t line_feed = line.find('\n');
  if (end == LineEnd::kept && line_feed != std::string::npos) line.resize(line_feed + 1);
  if (line.size() > text::kMaxLineLength) line.resize(text::kMaxLineLength);

  // Now and then u and s by a code page's letters.
  const auto pages = text::all_code_pages();
  const std::size_t choice = (data[1] >> 1) % (pages.size() + 1);
  const text::CodePage* page = choice == 0 ? nullptr : &pages[choice - 1];
  if (page != nullptr) {
    FUZZ_CHECK(through_transform_bytes(line, set, end, &page->cases()) ==
               text_model::transform(line, set, end, page));
    return 0;
  }

  const std::string expected = text_model::transform(line, set, end);
  const std::string by_line = through_transform_bytes(line, set, end, nullptr);
  FUZZ_CHECK(by_line == expected);

  // Without quote protection the passes give the same line again over their own output.
  if ((set & text::KEEP_QUOTED) == 0)
    FUZZ_CHECK(through_transform_bytes(by_line, set, end, nullptr) == by_line);
  return 0;
}
