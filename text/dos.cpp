// The services a system may lack: each refuses, so that a system without them (an in-memory one)
// cannot convert files in place.
#include "dos.h"

namespace text {
namespace {

FileFacts no_facts() {
  FileFacts facts;
  facts.error = kNotOffered;
  return facts;
}

}  // namespace

Handle Dos::open_directory(std::string_view, int& error) {
  error = kNotOffered;
  return kNoHandle;
}
int Dos::lock_directory(Handle) {
  return kNotOffered;
}
FileFacts Dos::facts_at(Handle, std::string_view) {
  return no_facts();
}
FileFacts Dos::facts_of(Handle) {
  return no_facts();
}
std::string Dos::resolve_link(std::string_view, int& error) {
  error = kNotOffered;
  return {};
}
Handle Dos::open_at(Handle, std::string_view, int& error) {
  error = kNotOffered;
  return kNoHandle;
}
int Dos::rewind(Handle) {
  return kNotOffered;
}
Handle Dos::create_temporary(Handle, std::string_view, int& error) {
  error = kNotOffered;
  return kNoHandle;
}
int Dos::keep_owner(Handle, const FileFacts&, bool& group_kept) {
  group_kept = false;
  return kNotOffered;
}
int Dos::keep_mode(Handle, const FileFacts&) {
  return kNotOffered;
}
int Dos::keep_modification_time(Handle, const FileFacts&) {
  return kNotOffered;
}
int Dos::sync(Handle) {
  return kNotOffered;
}
int Dos::link_backup(Handle, std::string_view, std::string_view) {
  return kNotOffered;
}
int Dos::commit(Handle, Handle, std::string_view) {
  return kNotOffered;
}
void Dos::discard(Handle, Handle) {}
void Dos::remove_leftovers(Handle) {}

}  // namespace text
