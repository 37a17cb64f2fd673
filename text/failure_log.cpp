/*
 * Words failures as lines of text and keeps at most eight, the first for each pair of verb and
 * name, in order of arrival.
 */
#include "failure_log.h"

#include "common_names.h"

namespace text {

std::string failure_cause(Dos& dos, int error, bool failed) {
  // The error number is looked at only when failed is set; a short count alone has no system cause
  // to describe.
  return failed ? dos.describe(error) : std::string("the write was cut short");
}

std::string host_line(std::string_view name, std::string_view what) {
  std::string line(kHostLinePrefix);
  line.append(shown_name(name)).append(": ").append(what);
  return line;
}

void FailureLog::add(std::string_view verb, std::string_view name, std::string cause) {
  std::string key(verb);
  key.append(" ").append(name);
  for (std::size_t i = 0; i < count_; ++i) {
    if (keys_[i] == key) return;  // one report per file and direction
  }
  if (count_ == kCapacity) return;
  if (verb == kOpenVerb) {
    lines_[count_] = "Cannot ";
    lines_[count_].append(verb).append(" ").append(shown_name(name)).append(": ");
    lines_[count_].append(cause).append(".");
  } else {
    lines_[count_] = host_line(name, cause);
  }
  keys_[count_++] = std::move(key);
}

}  // namespace text
