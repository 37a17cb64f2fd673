#include "failure_log.h"

#include "common_names.h"

namespace text {

std::string failure_cause(Dos& dos, int error, bool failed) {
  return failed ? dos.describe(error) : std::string("the write was cut short");
}

void FailureLog::add(std::string_view verb, std::string_view name, std::string cause) {
  std::string line = "Cannot ";
  line.append(verb).append(" ").append(shown_name(name)).append(": ").append(cause).append(".");
  for (std::size_t i = 0; i < count_; ++i) {
    if (lines_[i].compare(0, line.size() - cause.size() - 1, line, 0,
                          line.size() - cause.size() - 1) == 0) {
      return;  // one report per file and direction
    }
  }
  if (count_ < kCapacity) lines_[count_++] = std::move(line);
}

}  // namespace text
