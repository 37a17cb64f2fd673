#pragma once

#include <cstddef>
#include <memory>

#include "dos.h"
#include "failure_log.h"
#include "text_writer.h"

namespace text {

inline constexpr std::size_t kConsoleBlockSize = kDiskBlockSize;

// read a console line: the DOS standard input, read directly and without echo, its bytes whole;
// CR LF or a lone LF ends a line, a lone CR is dropped, the end-of-file mark (or the end of
// standard input) ends the input; a zero byte is an ordinary character.
class ConsoleReader {
 public:
  ConsoleReader(Dos& dos, FailureLog& failures, std::unique_ptr<char[]> block);
  // Fills line (at most 511 characters and a zero byte) and sets length to the count stored;
  // returns true when the input ended. The characters before an end-of-file mark are not a line;
  // those before the end of the input itself (no mark) are its last line, see ends_in_last_line.
  bool read_console_line(char* line, std::size_t& length);
  // A run of whole lines from the reading position on that read_console_line would hand out one
  // by one as they stand (each ends in CR LF or a lone LF, shorter than 511 characters, with no
  // end-of-file mark and no other CR), handed out where it lies in the block (the
  // caller may alter it there) and taken as read; lone_line_feeds tells whether any line ends in
  // a lone LF. Nothing when the next line has to be read by read_console_line.
  char* next_plain_run(std::size_t& size, bool& lone_line_feeds);
  // After the input ended: whether it ended without an end-of-file mark after unfinished text,
  // which the line then holds, a last line that has no line end.
  bool ends_in_last_line() const { return last_line_; }

 private:
  bool take_line(char* line, std::size_t& stored);
  bool end_of_input(std::size_t stored);
  int next_byte();
  bool refill();

  Dos& dos_;
  FailureLog& failures_;
  std::unique_ptr<char[]> block_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  unsigned char look_ahead_ = 0;  // the byte after a lone CR, when has_look_ahead_
  bool has_look_ahead_ = false;   // a zero byte there too is a character
  bool last_line_ = false;        // the input ended, without a mark, after unfinished text
};

// The end-of-file mark sent straight to the DOS standard output (function 06h); what the
// console stream gathered is passed on first.
void write_mark_to_standard_output(Dos& dos, FailureLog& failures, TextWriter& standard_output);

}  // namespace text
