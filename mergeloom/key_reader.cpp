#include "key_reader.h"

#include "ascii.h"

namespace mergeloom {

std::optional<Key> KeyReader::next() {
  std::size_t used = 0;
  const std::string_view bytes = std::string_view(pending_).substr(start_);
  const std::optional<Key> key = decoder_.decode(bytes, rest_may_come_ && !ended_, used);
  start_ += used;
  if (key) rest_may_come_ = true;  // the next key may come in pieces again
  return key;
}

// The decoded bytes go only when more come, not at every key: a long input typed ahead is not
// moved along once per key.
void KeyReader::add(std::string_view bytes) {
  pending_.erase(0, start_);
  start_ = 0;
  pending_.append(bytes);
  rest_may_come_ = true;
}

bool KeyReader::take_break() {
  if (std::string_view(pending_).substr(start_).find(static_cast<char>(ascii::kCtrlC)) ==
      std::string_view::npos) {
    return false;
  }
  pending_.clear();
  start_ = 0;
  return true;
}

}  // namespace mergeloom
