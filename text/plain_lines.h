#pragma once

#include <cstddef>

namespace text {

// A run of whole lines at the start of a piece of a disk file's text whose bytes read and write
// as they stand: every CR directly followed by an LF, every LF directly after a CR, no zero byte.
// Read as file lines and written as file text, such lines come out byte for byte as they went in,
// so passes that alter or drop each byte on its own may run over the whole run at once.
struct PlainRun {
  std::size_t length = 0;  // 0, or the bytes up to and including the run's last LF
  // Where the look stopped: the piece's size when nothing in it ends a run, else a place just
  // past the byte that ended it, from which a later run may begin.
  std::size_t looked = 0;
};

PlainRun find_plain_run(const char* text, std::size_t size);

}  // namespace text
