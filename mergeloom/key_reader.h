#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "keys.h"

namespace mergeloom {

// The keys of a keyboard's bytes as they arrive, for a console that reads them in blocks: the
// bytes in hand, the key they make, and the wait for the rest of a key that came in pieces (the
// bytes after an ESC, the rest of a UTF-8 character). No I/O: the console reads the bytes and
// keeps the time. A console's read of one key:
//
//   while (!(key = reader.next())) {
//     if (reader.ended()) return Break;
//     read with a timeout, short when reader.waiting_for_rest(): reader.add(what came), or
//     reader.nothing_came() when nothing did in time, or reader.end() at the end of the input
//   }
class KeyReader {
 public:
  explicit KeyReader(bool crlf_is_one_enter = false,
                     KeyboardEncoding encoding = KeyboardEncoding::kCodePageBytes,
                     const CodePage& code_page = default_code_page())
      : decoder_(crlf_is_one_enter, encoding, code_page) {}

  // The next key of the bytes in hand, or nothing when they make none yet: none are in hand, or
  // they begin a key whose rest may still come (see waiting_for_rest).
  std::optional<Key> next();
  // Whether the bytes in hand begin a key whose rest may still come: the console then waits a
  // short time for more; when nothing comes, what is in hand is the whole key (an ESC alone is
  // the Esc key).
  bool waiting_for_rest() const { return start_ < pending_.size(); }

  void add(std::string_view bytes);
  void nothing_came() { rest_may_come_ = false; }
  // The input ended (or failed): what is in hand is decoded as it is, then Break.
  void end() { ended_ = true; }
  // The input ended and every key in hand has been taken.
  bool ended() const { return ended_ && start_ == pending_.size(); }

  // For a console that holds the keys back (a terminal too small for the screen): whether a
  // Ctrl-C is among the bytes in hand; then they are all dropped.
  bool take_break();

 private:
  KeyDecoder decoder_;
  std::string pending_;
  std::size_t start_ = 0;  // the bytes before it are decoded
  bool rest_may_come_ = true;
  bool ended_ = false;
};

}  // namespace mergeloom
