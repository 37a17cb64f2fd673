#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "batch_request.h"
#include "row_format.h"

namespace mergeloom {

// A format a batch conversion writes: the name --format takes, the extension of its outputs, its
// formatter, and the options that only it takes (each format takes the options of every batch).
struct OutputFormat {
  BatchRequest::Format format;
  std::string_view name;
  std::string_view extension;
  std::unique_ptr<RowFormat> (*make_rows)(const BatchRequest& request);
  std::span<const std::string_view> own_options;

  // Whether the format goes with `option` (one that no format owns goes with all).
  bool allows(std::string_view option) const;
  // Its own options for a message: "--clean-end goes", "--bom, --x and --y go".
  std::string own_options_go() const;
};

// Every format, the default (the merge file) first.
std::span<const OutputFormat> output_formats();
// The format named `name` (in either case), or null.
const OutputFormat* find_format(std::string_view name);
const OutputFormat& output_format(BatchRequest::Format format);
// The names of the formats, separated as a message or a usage line wants them: "wp, csv or
// jsonl" (", " and " or "), "wp|csv|jsonl" ("|" twice).
std::string format_names(std::string_view between, std::string_view before_last);

}  // namespace mergeloom
