// The services a system may lack: each refuses, so that a system without them (an in-memory one)
// cannot convert files in place.
#include "dos.h"

namespace text {

std::string Dos::resolve_link(std::string_view, int& error) {
  error = kNotOffered;
  return {};
}
int Dos::rewind(Handle) {
  return kNotOffered;
}

}  // namespace text
