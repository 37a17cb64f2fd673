#include "code_page.h"

#include <cstddef>
#include <utility>

#include "ascii.h"

namespace mergeloom {

namespace {

constexpr int kHighBytes = CodePage::kHighBytes;
static_assert(kHighBytes == CodePage::kBytes - ascii::kFirstNonAscii);

// The pictures the IBM PC shows for the control bytes, in every code page: 1 to 31, and 127.
// Byte 0 shows as a blank.
// clang-format off
constexpr std::array<char32_t, ascii::kBlank> kControlPictures = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 8
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 16
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 24
};
// clang-format on
constexpr char32_t kHousePicture = 0x2302;  // byte 127

// The pages as generated from iconv: number, iconv's name, the code points of bytes 128 to 255.
struct GeneratedPage {
  int number;
  const char* iconv_name;
  std::array<char32_t, kHighBytes> high;
};

constexpr GeneratedPage kGeneratedPages[] = {
#include "code_pages.inc"
};

constexpr CodePage::Utf8 utf8_of(char32_t c) {
  CodePage::Utf8 out;
  auto put = [&out](unsigned value) { out.bytes[out.length++] = static_cast<char>(value); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xc0 | (c >> 6));
    put(0x80 | (c & 0x3f));
  } else {
    put(0xe0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3f));
    put(0x80 | (c & 0x3f));
  }
  return out;
}

// How many bytes a well-formed UTF-8 character beginning with `lead` has, and the range its
// second byte must lie in (which rules out overlong forms, surrogates and code points past
// U+10FFFF); 0 when `lead` begins none.
struct Lead {
  std::size_t length;
  unsigned char second_low;
  unsigned char second_high;
};
constexpr Lead lead_of(unsigned char lead) {
  if (lead >= 0xc2 && lead <= 0xdf) return {2, 0x80, 0xbf};
  if (lead == 0xe0) return {3, 0xa0, 0xbf};
  if (lead == 0xed) return {3, 0x80, 0x9f};
  if (lead >= 0xe1 && lead <= 0xef) return {3, 0x80, 0xbf};
  if (lead == 0xf0) return {4, 0x90, 0xbf};
  if (lead >= 0xf1 && lead <= 0xf3) return {4, 0x80, 0xbf};
  if (lead == 0xf4) return {4, 0x80, 0x8f};
  return {0, 0, 0};
}

bool is_continuation(unsigned char c) {
  return c >= 0x80 && c <= 0xbf;
}

}  // namespace

constexpr CodePage::CodePage(int number, std::string_view iconv_name,
                             const std::array<char32_t, kHighBytes>& high)
    : number_(number), iconv_name_length_(static_cast<unsigned char>(iconv_name.size())) {
  // Longer than the room for it: not a constant expression, so the build fails.
  if (iconv_name.size() > iconv_name_.size()) throw "an iconv name longer than its room";
  for (std::size_t i = 0; i < iconv_name.size(); ++i) iconv_name_[i] = iconv_name[i];
  for (int b = 0; b < kBytes; ++b) {
    const char32_t c =
        b < ascii::kFirstNonAscii ? static_cast<char32_t>(b) : high[b - ascii::kFirstNonAscii];
    code_points_[b] = c;
    text_[b] = utf8_of(c);
    char32_t picture = c;
    if (b < ascii::kBlank) picture = kControlPictures[b];
    if (b == ascii::kDel) picture = kHousePicture;
    glyphs_[b] = utf8_of(picture);
  }
}

namespace {

// The generated pages in ascending order of number.
constexpr std::array<std::size_t, std::size(kGeneratedPages)> kPageOrder = [] {
  std::array<std::size_t, std::size(kGeneratedPages)> order{};
  for (std::size_t i = 0; i < order.size(); ++i) {
    std::size_t at = i;
    for (; at > 0 && kGeneratedPages[order[at - 1]].number > kGeneratedPages[i].number; --at) {
      order[at] = order[at - 1];
    }
    order[at] = i;
  }
  return order;
}();

template <std::size_t... i>
constexpr std::array<CodePage, sizeof...(i)> make_pages(std::index_sequence<i...>) {
  return {CodePage(kGeneratedPages[kPageOrder[i]].number, kGeneratedPages[kPageOrder[i]].iconv_name,
                   kGeneratedPages[kPageOrder[i]].high)...};
}

// Every page, made while the program is built: a start-up of the program neither works the tables
// out nor writes them to memory of its own (they hold no address, so nothing is relocated).
constexpr std::array<CodePage, std::size(kGeneratedPages)> kPages =
    make_pages(std::make_index_sequence<std::size(kGeneratedPages)>());

// Their numbers in the same order, apart: a lookup reads these, not a part of every page.
constexpr std::array<int, std::size(kGeneratedPages)> kPageNumbers = [] {
  std::array<int, std::size(kGeneratedPages)> numbers{};
  for (std::size_t i = 0; i < numbers.size(); ++i)
    numbers[i] = kGeneratedPages[kPageOrder[i]].number;
  return numbers;
}();

std::span<const CodePage> pages() {
  return kPages;
}

}  // namespace

// Runs of ASCII are appended whole, each other byte as its UTF-8 from the table.
void CodePage::append_text(std::string_view bytes, std::string& out) const {
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while (at != end) {
    const char* run = at;
    while (at != end && static_cast<unsigned char>(*at) < ascii::kFirstNonAscii) ++at;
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
  if (text.empty()) return {State::kIncomplete};
  const auto first = static_cast<unsigned char>(text[0]);
  if (first < ascii::kFirstNonAscii) return {State::kByte, 1, first};
  const Lead lead = lead_of(first);
  if (lead.length == 0) return {State::kInvalid};
  for (std::size_t i = 1; i < lead.length; ++i) {
    if (i == text.size()) return {State::kIncomplete};
    const auto c = static_cast<unsigned char>(text[i]);
    const bool fits = i == 1 ? c >= lead.second_low && c <= lead.second_high : is_continuation(c);
    if (!fits) return {State::kInvalid};
  }
  // The page's own letters first: some pages have one that is also a control byte's picture.
  const std::string_view character = text.substr(0, lead.length);
  for (int i = 0; i < kBytes; ++i) {
    const auto b = static_cast<unsigned char>((i + ascii::kFirstNonAscii) % kBytes);
    if (glyph(b) == character) return {State::kByte, lead.length, b};
  }
  return {State::kNotInCodePage, lead.length};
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
  return pages();
}

std::string code_page_numbers() {
  std::string out;
  for (const int number : kPageNumbers) {
    if (!out.empty()) out += ", ";
    out += std::to_string(number);
  }
  return out;
}

}  // namespace mergeloom
