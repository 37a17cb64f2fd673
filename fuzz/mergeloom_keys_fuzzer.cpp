// The key decoder on arbitrary bytes: every byte is taken exactly once, a key is never made of
// nothing, and the keys are the same however the bytes arrive in pieces (the decoder waits for
// the rest of a sequence while more may follow).
//
// Input: one byte (whether CR LF is one Enter, how the bytes are cut into pieces, and whether the
// keyboard sends UTF-8), then the keyboard's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "keys.h"

namespace {

using mergeloom::Key;
using mergeloom::KeyboardEncoding;
using mergeloom::KeyDecoder;

struct Decoded {
  std::vector<Key> keys;
  std::size_t bytes_used = 0;
};

// Feeds the bytes in pieces of the given sizes (the last piece takes the rest); a key that waits
// for more keeps its bytes pending until the next piece comes.
Decoded decode(std::string_view bytes, bool crlf, KeyboardEncoding encoding,
               const std::vector<std::size_t>& pieces) {
  KeyDecoder decoder(crlf, encoding);
  Decoded out;
  std::string pending;
  std::size_t next = 0;
  std::size_t piece = 0;
  for (;;) {
    const bool last = piece >= pieces.size() || next >= bytes.size();
    const std::size_t take =
        last ? bytes.size() - next : std::min(pieces[piece], bytes.size() - next);
    pending.append(bytes.substr(next, take));
    next += take;
    ++piece;
    const bool more = next < bytes.size();
    for (;;) {
      std::size_t used = 0;
      const std::optional<Key> key = decoder.decode(pending, more, used);
      FUZZ_CHECK(used <= pending.size());
      out.bytes_used += used;
      const std::string taken = pending.substr(0, used);
      pending.erase(0, used);
      if (!key) {
        // Nothing decoded: only the rest of a sequence can be missing, and only while more may
        // follow.
        FUZZ_CHECK(more || pending.empty());
        break;
      }
      FUZZ_CHECK(used >= 1);
      // A control byte is a character only as the glyph of a UTF-8 character of several bytes.
      const bool utf8_character = encoding == KeyboardEncoding::kUtf8 && taken.size() >= 2 &&
                                  static_cast<unsigned char>(taken.back()) >= 0x80;
      if (key->kind == Key::Kind::kCharacter && !utf8_character) {
        FUZZ_CHECK(key->ch != '\r' && key->ch != '\n' && key->ch != 3 && key->ch != 27 &&
                   key->ch != 8 && key->ch != 127);
      } else if (key->kind != Key::Kind::kCharacter) {
        FUZZ_CHECK(key->ch == 0);
      }
      out.keys.push_back(*key);
    }
    if (!more) break;
  }
  FUZZ_CHECK(pending.empty());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool crlf = data[0] & 1;
  const std::size_t piece_size = (data[0] >> 1) % 8 + 1;
  const auto encoding = data[0] & 0x10 ? KeyboardEncoding::kUtf8 : KeyboardEncoding::kCodePageBytes;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  const Decoded whole = decode(bytes, crlf, encoding, {});
  FUZZ_CHECK(whole.bytes_used == bytes.size());
  std::vector<std::size_t> pieces;
  for (std::size_t i = 0; i < bytes.size(); ++i) pieces.push_back(piece_size + (i % 3));
  const Decoded cut = decode(bytes, crlf, encoding, pieces);
  FUZZ_CHECK(cut.bytes_used == bytes.size());
  FUZZ_CHECK(cut.keys == whole.keys);
  const Decoded one_by_one =
      decode(bytes, crlf, encoding, std::vector<std::size_t>(bytes.size(), 1));
  FUZZ_CHECK(one_by_one.keys == whole.keys);
  return 0;
}
