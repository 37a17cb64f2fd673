/*
 * Reports on databases without converting them. run_info goes through the databases named, has
 * look_inside fill a DatabaseInfo for each and prints it with info_text or info_json. A database
 * that cannot be read gives a message on the error stream and the run goes on with the next; the
 * exit status tells at the end whether one failed.
 */
#include "info.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "batch_failure.h"
#include "database_list.h"
#include "database_reader.h"
#include "drives.h"
#include "exit_status.h"
#include "host_names.h"
#include "json_text.h"
#include "storage.h"

namespace mergeloom {

namespace {

constexpr char kProgram[] = "mergeloom: ";

// The path to blame and the reason, kept apart because the JSON output gives them as separate
// members.
struct InfoFailure {
  std::string path;
  std::string message;
};

// The fields in runs that fill the record's chunks, as the header's reading plans them.
std::vector<ChunkInfo> chunks_of(const FieldTable& table) {
  std::vector<ChunkInfo> chunks;
  for (std::size_t i = 0; i < table.fields.size(); ++i) {
    const long long length = table.fields[i].length;
    // A first field longer than the capacity becomes chunk 1 itself, as the check for an empty
    // list comes first: 300 and 10 give chunks of 300 and 10, with no empty chunk before them.
    if (chunks.empty() || chunks.back().length + length > kChunkCapacity) {
      // Field numbers count from 1 and the range includes both ends; last_field and length are
      // brought up to date just below.
      chunks.push_back({i + 1, i + 1, 0});
    }
    chunks.back().last_field = i + 1;
    chunks.back().length += length;
  }
  return chunks;
}

// Looks inside one database; the failure that keeps it from being read, if any.
std::optional<InfoFailure> look_inside(Storage& storage, ListedNames& names,
                                       const DatabaseName& database, const CodePage& page,
                                       DatabaseInfo& info) {
  DatabaseReader reader(storage, names, database, page);
  // The header comes first because the plan it fills is needed to work out the records. Only
  // DatabaseFailure is turned into a result; other exceptions pass through to the caller. After a
  // failure `info` may be half filled and must not be printed.
  try {
    FieldTable table;
    ChunkPlan plan;
    reader.read_header(table, plan);
    info.header_path = reader.header().given();
    info.header_lf_alone = reader.header_lf_alone();
    info.fields = table.fields;
    info.chunks = chunks_of(table);
    // A record is one byte longer than its fields together: lengths 10 and 15 give 26.
    info.record_length = plan.total + 1;
    reader.find_data();
    DosFile data = reader.open_data();
    info.data_path = reader.data().given();
    info.data_bytes = reader.data_size();
    const Leftovers left = reader.leftovers_of(data, plan);
    info.records = left.whole_records;
    info.left_over = left.bytes;
    info.left_over_is_end_mark = left.end_mark;
    info.backslash_record = left.backslash_record;
  } catch (const DatabaseFailure& failure) {
    return InfoFailure{failure.path, failure.message};
  }
  return std::nullopt;
}

// The name column of the field listing is as wide as the longest name shown, within reason.
constexpr std::size_t kNameColumn = 24;

// Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 only continue a character:
// an e with an acute accent takes two bytes but counts once. Padding by size() would put the
// column after such names out of line.
std::size_t characters_of(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  }));
}

// A line's label, indented, with its values all beginning in one column.
std::string label(std::string_view text) {
  constexpr std::size_t kValueColumn = 20;  // after "  header line ends: "
  std::string out = "  " + std::string(text);
  // Pads to column 20 but always adds at least one blank: "  data file:" has 12 characters and
  // gets 8, "  header line ends:" has 19 and gets 1.
  out.resize(std::max(out.size() + 1, kValueColumn), ' ');
  return out;
}

}  // namespace

std::string info_text(const DatabaseInfo& info, const CodePage& page) {
  std::string out = shown_path(info.header_path) + "\n";
  out += label("data file:") + shown_path(info.data_path) + "\n";
  out += label("fields:") + std::to_string(info.fields.size()) + "\n";
  for (std::size_t i = 0; i < info.fields.size(); ++i) {
    std::string number = std::to_string(i + 1);
    std::string name = shown_text(info.fields[i].name, page);
    // Right-aligns the number in three places; the check keeps the unsigned subtraction from
    // wrapping for longer numbers.
    out += "    " + std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') + number + "  ";
    out += name;
    const std::size_t width = characters_of(name);
    // A name of 24 characters or more pushes its length to the right but keeps one blank between
    // them.
    out += std::string(width < kNameColumn ? kNameColumn - width : 1, ' ');
    out += std::to_string(info.fields[i].length) + "\n";
  }
  out += label("record length:") + std::to_string(info.record_length) + "\n";
  out += label("records:") + std::to_string(info.records) + "\n";
  out += label("bytes left over:") + std::to_string(info.left_over);
  if (info.left_over_is_end_mark) out += " (the end-of-file mark, Ctrl-Z)";
  out += "\n";
  if (info.backslash_record) {
    // The record number counts from 1, so the difference is what follows it: a stop at record 4 of
    // 10 leaves 6 not converted.
    out += label("backslash stop:") + "record " + std::to_string(*info.backslash_record) + " (" +
           counted(info.records - *info.backslash_record, "record", "records") +
           " after it not converted)\n";
  }
  if (info.header_lf_alone) {
    out += label("header line ends:") + "LF alone, not CR LF (as after a text-mode transfer)\n";
  }
  // A single chunk would only repeat the whole field range, so the list appears from two chunks
  // on.
  if (info.chunks.size() > 1) {
    out += label("chunks:") + std::to_string(info.chunks.size()) + "\n";
    for (std::size_t k = 0; k < info.chunks.size(); ++k) {
      const ChunkInfo& chunk = info.chunks[k];
      out += "    " + std::to_string(k + 1) + ": fields " + std::to_string(chunk.first_field) +
             "-" + std::to_string(chunk.last_field) + ", " + std::to_string(chunk.length) +
             " bytes\n";
    }
  }
  return out;
}

// Gives the members in a fixed order and closes with a line end. Unlike the text form, it lists
// the chunks even when there is only one and has null when no backslash record was found.
std::string info_json(const DatabaseInfo& info, const CodePage& page) {
  std::string out = "{\"header\":" + json_string(info.header_path);
  out += ",\"data\":" + json_string(info.data_path);
  out += ",\"code_page\":" + std::to_string(page.number());
  out += ",\"fields\":[";
  for (std::size_t i = 0; i < info.fields.size(); ++i) {
    if (i != 0) out += ",";
    out += "{\"number\":" + std::to_string(i + 1) +
           ",\"name\":" + json_string(page.text_of(info.fields[i].name)) +
           ",\"length\":" + std::to_string(info.fields[i].length) + "}";
  }
  out += "],\"record_length\":" + std::to_string(info.record_length);
  out += ",\"records\":" + std::to_string(info.records);
  out += ",\"bytes_left_over\":" + std::to_string(info.left_over);
  out +=
      std::string(",\"left_over_is_end_mark\":") + (info.left_over_is_end_mark ? "true" : "false");
  out += ",\"backslash_stop\":" +
         (info.backslash_record ? std::to_string(*info.backslash_record) : std::string("null"));
  out += std::string(",\"header_lf_alone\":") + (info.header_lf_alone ? "true" : "false");
  out += ",\"chunks\":[";
  for (std::size_t k = 0; k < info.chunks.size(); ++k) {
    if (k != 0) out += ",";
    out += "{\"first_field\":" + std::to_string(info.chunks[k].first_field) +
           ",\"last_field\":" + std::to_string(info.chunks[k].last_field) +
           ",\"length\":" + std::to_string(info.chunks[k].length) + "}";
  }
  return out + "]}\n";
}

int run_info(Storage& storage, const InfoRequest& request, const CodePage& code_page,
             std::ostream& out, std::ostream& err) {
  bool all_read = true;
  bool first = true;
  // Shared by the whole loop, so that databases in one directory do not each cause a new listing.
  ListedNames names(storage);
  for (const DatabaseName& database : databases_named(storage, request.databases)) {
    std::optional<InfoFailure> failure;
    DatabaseInfo info;
    // An entry may stand for a directory that could not be listed or holds no database; these are
    // settled before look_inside, which needs a real database.
    if (database.listing_error != 0) {
      failure = InfoFailure{database.directory, unlisted_directory_message(database.listing_error)};
    } else if (database.empty_directory) {
      failure = InfoFailure{database.directory, "no database (no .HDR file) in this directory"};
    } else {
      failure = look_inside(storage, names, database, code_page, info);
    }
    if (failure) {
      all_read = false;
      err << kProgram << shown_path(failure->path) << ": " << failure->message << "\n";
      // The failure goes to the output as well, so that a reader of the JSON finds an object for
      // this database too.
      if (request.json) {
        out << "{\"header\":" << json_string(failure->path)
            << ",\"error\":" << json_string(failure->message) << "}\n";
      }
      continue;
    }
    if (request.json) {
      out << info_json(info, code_page);
    } else {
      // `first` is cleared only after a report was printed, so failures before it cause no leading
      // blank line.
      if (!first) out << "\n";
      out << info_text(info, code_page);
    }
    first = false;
  }
  out.flush();
  err.flush();
  return all_read ? kExitCompleted : kExitFailed;
}

}  // namespace mergeloom
