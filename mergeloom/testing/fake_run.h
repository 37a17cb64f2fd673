#pragma once

#include <string>
#include <vector>

#include "drives.h"
#include "fake_console.h"
#include "fake_storage.h"
#include "run.h"
#include "screen.h"

namespace mergeloom {

// A database of two fields, NAME (10) and CITY (15), and three records, and the records of its
// merge file.
inline const std::string kSampleHeader = "NAME\r\n10\r\nCITY\r\n15\r\n";
inline const std::string kSampleData =
    "SMITH     BOSTON         \n"
    "JONES     NEW YORK       \n"
    "  LEE                    \n";
inline const std::string kSampleRecords =
    "SMITH\x12\nBOSTON\x12\n\x05\n"
    "JONES\x12\nNEW YORK\x12\n\x05\n"
    "  LEE\x12\n\x12\n\x05\n";

// The usual keys: one for the title and one for the instructions, the answers SALES, A and B.
inline const std::string kSampleAnswers = "xxSALES\nA\nB\n";

// A whole run of the converter on the in-memory disk and the scripted console: drive B is the
// directory "out"; every other drive is the current directory.
struct FakeRun {
  FakeStorage storage;
  Drives drives{storage};
  Screen screen;
  FakeConsole console{screen};
  int status = -1;
  std::vector<std::string> hints;  // the lines for standard error after the run
  // How the run reads and writes (see convert_records): by default as the program does; a test
  // that needs one record per read and one block per write sets kOneAtATime and says why.
  std::size_t batch_bytes = kBatchBytes;

  FakeRun() {
    storage.add_directory("out");
    drives.map_drive('B', "out");
  }
  // The database SALES in the current directory.
  void with_database(const std::string& header = kSampleHeader,
                     const std::string& data = kSampleData) {
    storage.put_file("SALES.HDR", header);
    storage.put_file("SALES.DTA", data);
  }
  FakeRun& run(const std::string& keys) {
    console.type(keys);
    status = run_converter(screen, console, drives, batch_bytes, &hints);
    return *this;
  }
  std::string merge() const { return storage.file("out/SALES.WP"); }
  // Whether any wait showed the text.
  bool shown(const std::string& text) const {
    for (const std::string& wait : console.waits()) {
      if (wait.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The first wait that showed the text, or "".
  std::string wait_showing(const std::string& text) const {
    for (const std::string& wait : console.waits()) {
      if (wait.find(text) != std::string::npos) return wait;
    }
    return "";
  }
};

// A screen as to_string() gives it, from its first rows.
inline std::string screen_of(const std::vector<std::string>& rows) {
  std::string out;
  for (const std::string& row : rows) out += row + "\n";
  for (std::size_t i = rows.size(); i < static_cast<std::size_t>(kScreenRows); ++i) out += "\n";
  return out;
}

// The merge file that the block writer leaves when `records` are written into a new file and
// the file is closed: whole 128-byte blocks through one buffer that is never cleared, the
// end-of-file mark after the records.
inline std::string new_merge_file(const std::string& records) {
  constexpr std::size_t kBlock = 128;
  std::string file;
  std::string block(kBlock, '\0');
  std::size_t used = 0;
  auto put = [&](char c) {
    if (used == kBlock) {
      file += block;
      used = 0;
    }
    block[used++] = c;
  };
  for (char c : records) put(c);
  put('\x1a');
  return file + block;
}

}  // namespace mergeloom
