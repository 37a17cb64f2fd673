#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "drives.h"

namespace mergeloom {

inline constexpr std::size_t kBlockSize = 128;
inline constexpr unsigned char kEndOfFileMark = 26;
inline constexpr unsigned char kFieldMark = 18;
inline constexpr unsigned char kRecordMark = 5;
inline constexpr unsigned char kLineFeed = 10;

// The merge file, written in whole 128-byte blocks counted from the start of the file through
// one block buffer that is never cleared. Every append is all or nothing: when a block write
// fails the writer is left exactly as before the append (the error is thrown), so repeating the
// append writes each byte once.
class MergeFile {
 public:
  // Opens for appending (line 2040): output continues at the first end-of-file mark of the last
  // block, or after the last byte.
  static MergeFile open_for_append(Drives& drives, std::string_view dos_path);

  void append(std::string_view bytes);
  // The end-of-file mark and the final block; all or nothing like append. After a successful
  // close the file is closed.
  void close();
  bool is_open() const;

  // (the implementation's private members follow)
};

}  // namespace mergeloom
