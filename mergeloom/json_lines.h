#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "batch_request.h"
#include "common_names.h"
#include "row_format.h"

namespace mergeloom {

// The keys of a record's object, in the order of the field names: each name as text by the code
// page. A name that was given before gets the first of _2, _3, ... after it that is neither a
// field's name nor a key given already, so that every key is its field's alone (fields A, A, A_2
// get the keys A, A_3, A_2).
std::vector<std::string> unique_keys(const std::vector<std::string>& names);

// The keys of the JSON object that `line` is (blanks around its parts allowed), in order; false
// when the line is no JSON object. The values are passed over, whatever JSON they are.
bool json_object_keys(std::string_view line, std::vector<std::string>& keys);

// Records as JSON Lines: one object a record, ended by LF, with a key for each field (its name,
// unique_keys) and the field's value as a string: without its trailing blanks (32 only), bytes 0
// to 127 as ASCII, 128 to 255 as their characters in UTF-8 by the code page, a quote, a backslash
// and the control bytes escaped (append_json_ascii).
class JsonLinesFormat {
 public:
  JsonLinesFormat(const CodePage& code_page, const std::vector<std::string>& keys);

  // One record's object. The object is made in room kept from row to row, hence not const.
  void append_trimmed_row(const std::vector<std::string_view>& values, std::string& out);

 private:
  // How a byte stands inside a string: its escape or its UTF-8 (at most 6 bytes of 8, all 8
  // copied at once).
  struct Written {
    std::array<char, 8> bytes{};
    unsigned char length = 0;
  };

  char* write_special(std::string_view bytes, char* at) const;

  std::array<Written, CodePage::kBytes> written_{};
  // What comes before each field's value: {"KEY":" for the first, ","KEY":" for the others,
  // one after the other in openings_text_ (with room after the last to be read past).
  struct Opening {
    std::size_t at;
    std::size_t length;
  };
  std::string openings_text_;
  std::vector<Opening> openings_;
  std::size_t openings_size_ = 0;  // of every opening
  std::string_view closing_;       // "}LF after the last value; {}LF alone without a field
  std::string row_;
};

// The formatter of JSON Lines; an append adds objects only to a file whose first object has this
// database's keys, in order.
std::unique_ptr<RowFormat> make_json_lines_rows(const BatchRequest& request);

}  // namespace mergeloom
