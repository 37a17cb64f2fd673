/*
 * Puts text and numbers into cells at a cursor that stays within rows 1 to 25 and columns 1 to 80.
 * A number runs through format_number, print and fit before its bytes reach put_chars, which hands
 * over to put_chars_across_rows once a run reaches column 80. Cells are addressed through
 * row_cells, since a scroll turns the ring instead of moving rows. Changes to cells or cursor also
 * move generation_ on.
 */
#include "screen.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ascii.h"
#include "dos_error.h"

namespace mergeloom {

namespace {

constexpr int kSignificantDigits = 7;

// The digits of a magnitude rounded to 7 significant digits, as mantissa and exponent.
std::string exponent_form(std::string digits) {
  // Taken before the cut below, while the length still tells the magnitude: 12345678 has 8 digits,
  // so the exponent is 7.
  int exponent = static_cast<int>(digits.size()) - 1;
  // Reads the eighth digit, so the caller must pass at least 8.
  const bool round_up = digits[kSignificantDigits] >= '5';
  digits.resize(kSignificantDigits);
  if (round_up) {
    int i = kSignificantDigits - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    // The carry ran off the front: 99999999 is cut to 9999999, becomes 0000000, then 1000000 with
    // exponent 8, giving "1E+08".
    if (i < 0) {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++exponent;
    } else {
      ++digits[i];
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out(1, digits[0]);
  if (digits.size() > 1) out += "." + digits.substr(1);
  out += "E+";
  if (exponent < 10) out += '0';
  out += std::to_string(exponent);
  return out;
}

}  // namespace

std::string format_number(long long value) {
  // Negated as unsigned because the lowest long long has no positive counterpart.
  const unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value;
  std::string digits = std::to_string(magnitude);
  if (digits.size() > static_cast<std::size_t>(kSignificantDigits)) {
    digits = exponent_form(digits);
  }
  return (value < 0 ? "-" : " ") + digits + " ";
}

Screen::Screen() {
  clear();
}

void Screen::clear() {
  for (Row& r : rows_) r.fill(ascii::kBlank);
  top_ = 0;
  row_ = 1;
  column_ = 1;
  ++generation_;
}

void Screen::locate(int row, int column) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) {
    throw DosError{kIllegalFunctionCall};
  }
  row_ = row;
  column_ = column;
  ++generation_;
}

void Screen::put_char(unsigned char c) {
  row_cells(row_)[column_ - 1] = c;
  ++generation_;
  if (column_ == kScreenColumns) {
    line_end();
  } else {
    ++column_;
  }
}

void Screen::put_chars_across_rows(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto room = static_cast<std::size_t>(kScreenColumns - column_ + 1);
    const std::size_t n = std::min(bytes.size(), room);
    std::memcpy(row_cells(row_).data() + (column_ - 1), bytes.data(), n);
    bytes.remove_prefix(n);
    // A run that ends exactly in column 80 wraps at once, as put_char does; otherwise column_
    // would become 81.
    if (n == room) {
      advance_row();
    } else {
      column_ += static_cast<int>(n);
    }
  }
  ++generation_;
}

void Screen::scroll_up() {
  rotate_ring();
  ++generation_;
}

void Screen::fit(std::size_t width) {
  // From column 41, 40 characters fit (40 + 40 = 80) and 41 do not. In column 1 a line end would
  // gain nothing, so longer items just wrap.
  if (column_ != 1 && column_ - 1 + width > static_cast<std::size_t>(kScreenColumns)) {
    line_end();
  }
}

void Screen::print(std::string_view text) {
  fit(text.size());
  put_chars(text);
}

void Screen::print_number(long long value) {
  print(format_number(value));
}

void Screen::tab_to(int column) {
  if (column < 1) column = 1;
  if (column > kScreenColumns) column = kScreenColumns;
  // After this column_ is at most column, so the blanks stop before column 80 is written and
  // cannot wrap.
  if (column_ > column) line_end();
  while (column_ < column) put_char(ascii::kBlank);
}

void Screen::set_cell(int row, int column, unsigned char c) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) return;
  row_cells(row)[column - 1] = c;
  ++generation_;
}

void Screen::restore(const Screen& earlier) {
  // Saved first because the assignment overwrites it. One more than the larger count differs from
  // both, so a renderer sees a change.
  const std::uint64_t generation = generation_;
  *this = earlier;
  generation_ = std::max(generation, earlier.generation_) + 1;
}

int Screen::row() const {
  return row_;
}
int Screen::column() const {
  return column_;
}

unsigned char Screen::cell(int row, int column) const {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) return ascii::kBlank;
  return row_cells(row)[column - 1];
}

std::string Screen::row_text(int row) const {
  if (row < 1 || row > kScreenRows) return std::string(kScreenColumns, ' ');
  const Row& r = row_cells(row);
  return std::string(r.begin(), r.end());
}

std::string Screen::to_string() const {
  std::string out;
  out.reserve(kScreenRows * (kScreenColumns + 1));
  for (int r = 1; r <= kScreenRows; ++r) {
    std::string text = row_text(r);
    const auto last = text.find_last_not_of(' ');
    text.resize(last == std::string::npos ? 0 : last + 1);
    out += text;
    out += '\n';
  }
  return out;
}

std::uint64_t Screen::generation() const {
  return generation_;
}

}  // namespace mergeloom
