#pragma once

#include <ostream>
#include <streambuf>

namespace mergeloom {

// The buffer of an output stream that the host writes (standard output): it keeps the host's
// error (an errno value) of the first write that failed, so that a line about the failure can
// give its cause. The stream itself fails as any stream does.
class HostStreamBuffer : public std::streambuf {
 public:
  // 0 while no write failed.
  int host_error() const { return host_error_; }

 protected:
  void note_failure(int host_error) {
    if (host_error_ == 0) host_error_ = host_error;
  }

 private:
  int host_error_ = 0;
};

// The host error that made `stream` fail, when its buffer keeps one; else 0.
inline int host_error_of(const std::ostream& stream) {
  const auto* buffer = dynamic_cast<const HostStreamBuffer*>(stream.rdbuf());
  return buffer == nullptr ? 0 : buffer->host_error();
}

}  // namespace mergeloom
