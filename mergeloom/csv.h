#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mergeloom {

// Rows of comma-separated values for today's mail merge: fields separated by commas, each row
// ended by CR LF; a field holding a comma, a double quote, CR or LF is enclosed in double quotes
// with every inner quote doubled. The bytes are code page 437: 0 to 127 are taken as ASCII, 128 to
// 255 become their characters in UTF-8.
void append_csv_field(std::string_view bytes, std::string& out);

// The fields of one row, then CR LF.
void append_csv_row(const std::vector<std::string_view>& fields, std::string& out);

}  // namespace mergeloom
