/*
 * Keeps one table of the output formats and answers questions about it: which format a name or
 * enum value means, which options it takes, and how to list names and options in a message.
 * Lookups return pointers or references into that constant table, so they stay valid for the whole
 * run.
 */
#include "output_formats.h"

#include <algorithm>
#include <array>

#include "ascii_case.h"
#include "database_files.h"
#include "json_lines.h"

namespace mergeloom {

namespace {

constexpr std::array<std::string_view, 1> kMergeFileOptions{"--clean-end"};
constexpr std::array<std::string_view, 3> kCsvOptions{"--bom", "--delimiter", "--escape-formulas"};

// The order matters: the first row is the fallback of output_format(), and format_names() lists
// the rows as they stand.
constexpr std::array kFormats{
    OutputFormat{BatchRequest::Format::kMergeFile, "wp", kMergeExtension, make_merge_rows,
                 kMergeFileOptions},
    OutputFormat{BatchRequest::Format::kCsv, "csv", kCsvExtension, make_csv_rows, kCsvOptions},
    OutputFormat{BatchRequest::Format::kJsonLines, "jsonl", ".jsonl", make_json_lines_rows, {}},
};

bool owns(const OutputFormat& format, std::string_view option) {
  return std::find(format.own_options.begin(), format.own_options.end(), option) !=
         format.own_options.end();
}

}  // namespace

bool OutputFormat::allows(std::string_view option) const {
  // --bom passes for csv here; for jsonl it fails below because csv owns it. --quiet, owned by no
  // row, passes for each format.
  if (owns(*this, option)) return true;
  return std::none_of(std::begin(kFormats), std::end(kFormats),
                      [option](const OutputFormat& other) { return owns(other, option); });
}

std::string OutputFormat::own_options_go() const {
  std::string out;
  for (std::size_t i = 0; i < own_options.size(); ++i) {
    // Of three options, the second follows ", " and the third " and ".
    if (i != 0) out += i + 1 == own_options.size() ? " and " : ", ";
    out += own_options[i];
  }
  return out + (own_options.size() == 1 ? " goes" : " go");
}

std::span<const OutputFormat> output_formats() {
  return kFormats;
}

const OutputFormat* find_format(std::string_view name) {
  const std::string lower = dostools::lower_cased(name);
  for (const OutputFormat& format : kFormats) {
    if (format.name == lower) return &format;
  }
  return nullptr;
}

const OutputFormat& output_format(BatchRequest::Format format) {
  for (const OutputFormat& entry : kFormats) {
    if (entry.format == format) return entry;
  }
  // Reached only for a value without a row.
  return kFormats.front();
}

std::string format_names(std::string_view between, std::string_view before_last) {
  std::string out;
  for (std::size_t i = 0; i < kFormats.size(); ++i) {
    if (i != 0) out += i + 1 == kFormats.size() ? before_last : between;
    out += kFormats[i].name;
  }
  return out;
}

}  // namespace mergeloom
