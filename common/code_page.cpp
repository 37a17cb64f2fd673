#include "code_page.h"

#include <cstddef>
#include <utility>

#include "ascii_case.h"

namespace dostools {

namespace {

constexpr int kHighBytes = CodePage::kHighBytes;
constexpr unsigned char kBlank = ' ';
constexpr unsigned char kDel = 0x7f;

// The pictures the IBM PC shows for the control bytes, in every code page: 1 to 31, and 127.
// Byte 0 shows as a blank.
// clang-format off
constexpr std::array<char32_t, kBlank> kControlPictures = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 8
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 16
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 24
};
// clang-format on
constexpr char32_t kHousePicture = 0x2302;  // byte 127

// The pages as generated: number, iconv's name, the code points of bytes 128 to 255, the bytes
// their upper and their lower case are.
struct GeneratedPage {
  int number;
  const char* iconv_name;
  std::array<char32_t, kHighBytes> high;
  CodePage::HighBytes upper;
  CodePage::HighBytes lower;
};

constexpr GeneratedPage kGeneratedPages[] = {
#include "code_pages.inc"
};
constexpr std::size_t kPageCount = std::size(kGeneratedPages);

constexpr bool in_ascending_order() {
  for (std::size_t i = 1; i < kPageCount; ++i) {
    if (kGeneratedPages[i - 1].number >= kGeneratedPages[i].number) return false;
  }
  return true;
}
static_assert(in_ascending_order(), "code_pages.inc lists the pages in ascending order");

}  // namespace

constexpr CodePage::CodePage(int number, std::string_view iconv_name,
                             const std::array<char32_t, kHighBytes>& high, const HighBytes& upper,
                             const HighBytes& lower)
    : number_(number), iconv_name_length_(static_cast<unsigned char>(iconv_name.size())) {
  // Longer than the room for it: not a constant expression, so the build fails.
  if (iconv_name.size() > iconv_name_.size()) throw "an iconv name longer than its room";
  for (std::size_t i = 0; i < iconv_name.size(); ++i) iconv_name_[i] = iconv_name[i];
  for (int b = 0; b < kBytes; ++b) {
    const bool ascii = b < kFirstNonAscii;
    const char32_t c = ascii ? static_cast<char32_t>(b) : high[b - kFirstNonAscii];
    code_points_[b] = c;
    text_[b] = utf8_of(c);
    char32_t picture = c;
    if (b < kBlank) picture = kControlPictures[b];
    if (b == kDel) picture = kHousePicture;
    glyphs_[b] = utf8_of(picture);
    const char as_char = static_cast<char>(b);
    cases_.upper[b] =
        ascii ? static_cast<unsigned char>(upper_case(as_char)) : upper[b - kFirstNonAscii];
    cases_.lower[b] =
        ascii ? static_cast<unsigned char>(lower_case(as_char)) : lower[b - kFirstNonAscii];
  }
}

namespace {

template <std::size_t... i>
constexpr std::array<CodePage, sizeof...(i)> make_pages(std::index_sequence<i...>) {
  return {CodePage(kGeneratedPages[i].number, kGeneratedPages[i].iconv_name,
                   kGeneratedPages[i].high, kGeneratedPages[i].upper, kGeneratedPages[i].lower)...};
}

// Every page, made while the program is built: a start-up of the program neither works the tables
// out nor writes them to memory of its own (they hold no address, so nothing is relocated).
constexpr std::array<CodePage, kPageCount> kPages =
    make_pages(std::make_index_sequence<kPageCount>());

// Their numbers in the same order, apart: a lookup reads these, not a part of every page.
constexpr std::array<int, kPageCount> kPageNumbers = [] {
  std::array<int, kPageCount> numbers{};
  for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = kGeneratedPages[i].number;
  return numbers;
}();

}  // namespace

// Runs of ASCII are appended whole, each other byte as its UTF-8 from the table.
void CodePage::append_text(std::string_view bytes, std::string& out) const {
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while (at != end) {
    const char* run = at;
    while (at != end && static_cast<unsigned char>(*at) < kFirstNonAscii) ++at;
    out.append(run, static_cast<std::size_t>(at - run));
    if (at == end) break;
    const Utf8& character = text_[static_cast<unsigned char>(*at++)];
    out.append(character.bytes.data(), character.length);
  }
}

void CodePage::append_glyphs(std::string_view bytes, std::string& out) const {
  for (const char c : bytes) out += glyph(static_cast<unsigned char>(c));
}

std::string CodePage::text_of(std::string_view bytes) const {
  std::string out;
  append_text(bytes, out);
  return out;
}

Utf8Character CodePage::decode_utf8(std::string_view text) const {
  using State = Utf8Character::State;
  const Utf8Start start = utf8_start(text);
  if (start.state == Utf8Start::State::kIncomplete) return {State::kIncomplete};
  if (start.state == Utf8Start::State::kInvalid) return {State::kInvalid};
  const auto first = static_cast<unsigned char>(text[0]);
  if (first < kFirstNonAscii) return {State::kByte, 1, first};
  // The page's own letters first: some pages have one that is also a control byte's picture.
  const std::string_view character = text.substr(0, start.length);
  for (int i = 0; i < kBytes; ++i) {
    const auto b = static_cast<unsigned char>((i + kFirstNonAscii) % kBytes);
    if (glyph(b) == character) return {State::kByte, start.length, b};
  }
  return {State::kNotInCodePage, start.length};
}

const CodePage* find_code_page(int number) {
  for (std::size_t i = 0; i < kPageNumbers.size(); ++i) {
    if (kPageNumbers[i] == number) return &kPages[i];
  }
  return nullptr;
}

const CodePage& default_code_page() {
  return *find_code_page(kDefaultCodePage);
}

std::span<const CodePage> all_code_pages() {
  return kPages;
}

std::string code_page_numbers() {
  std::string out;
  for (const int number : kPageNumbers) {
    if (!out.empty()) out += ", ";
    out += std::to_string(number);
  }
  return out;
}

}  // namespace dostools
