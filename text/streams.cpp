#include "streams.h"

#include <string>

#include "ascii.h"

namespace text {
namespace {

std::string console_name(Handle handle) {
  if (handle == kStandardInput) return std::string(kStandardInputName);
  if (handle == kStandardError) return std::string(kStandardErrorName);
  return std::string(kStandardOutputName);
}

// The handle a target is read or written through: the standard handles for the console, one of
// its own for a file or a device, none for NUL and for reading the printer.
Handle open_handle(Dos& dos, const NameTarget& named, Access access, Handle console, int& error) {
  const bool reading = access == Access::read;
  switch (named.target) {
    case Target::console:
      return reading ? kStandardInput : console;
    case Target::con:
      return reading ? kStandardInput : kStandardOutput;
    case Target::auxiliary:
      return dos.open_device(Device::auxiliary, access, error);
    case Target::printer:
      return reading ? kNoHandle : dos.open_device(Device::printer, access, error);
    case Target::nul:
      return kNoHandle;
    case Target::file:
      return dos.open_file(named.path, access, error);
  }
  return kNoHandle;
}

bool needs_handle(Target target, Access access) {
  return target != Target::nul && !(target == Target::printer && access == Access::read);
}

// The buffer's block: what a disk file moves per system call; a line of a device; for the
// console's output a line on a terminal (passed on at each LF), else a large gathering block;
// nothing where nothing is read or kept.
struct Buffering {
  std::size_t block = 0;
  bool pass_each_line_feed = false;
};

Buffering buffering(Dos& dos, Target target, Access access, Handle handle) {
  if (is_disk(target)) return {kDiskBlockSize};
  if (access == Access::read) return {reads_device(target) ? kStreamBufferSize : 0};
  if (discards_output(target)) return {};
  if (target != Target::console) return {kStreamBufferSize};
  const bool terminal = dos.is_terminal(handle);
  if (terminal) return {kStreamBufferSize, true};
  return {handle == kStandardOutput ? kGatherBlockSize : kStreamBufferSize};
}

}  // namespace

TextStream* Streams::open(std::string_view name, Access access, Handle console) {
  open_error_ = kTooManyOpenFiles;
  if (count_ == kMaxOpenStreams) return nullptr;
  const NameTarget named = classify_name(name);
  const Handle handle = open_handle(dos_, named, access, console, open_error_);
  if (handle == kNoHandle && needs_handle(named.target, access)) return nullptr;
  open_error_ = kNoMemory;

  const bool reading = access == Access::read;
  const Buffering way = buffering(dos_, named.target, access, handle);
  const bool needs_raw = reading && reads_device(named.target);
  std::unique_ptr<char[]> buffer;
  std::unique_ptr<char[]> raw;
  if (way.block > 0) buffer = dos_.reserve(reading ? reading_buffer_size(way.block) : way.block);
  if (needs_raw) raw = dos_.reserve(kStreamBufferSize);
  if ((way.block > 0 && !buffer) || (needs_raw && !raw)) {
    if (owns_handle(named.target, access)) (void)dos_.close(handle);  // nothing was written to it
    return nullptr;
  }

  std::string shown = named.target == Target::console ? console_name(handle) : std::string(name);
  streams_[count_] = std::make_unique<TextStream>(dos_, failures_, named.target, access, handle,
                                                  std::move(shown), std::move(buffer), way.block,
                                                  std::move(raw), way.pass_each_line_feed);
  return streams_[count_++].get();
}

std::string Streams::open_failure_cause() {
  return dos_.describe(open_error_);
}

bool Streams::finish(TextStream* standard_error) {
  for (std::size_t i = 0; i < count_; ++i) {
    if (streams_[i]->is_writing()) streams_[i]->flush();
  }
  for (std::size_t i = 0; i < count_; ++i) {
    if (streams_[i]->is_writing() && streams_[i].get() != standard_error) streams_[i]->close();
  }
  close_standard_output();
  const std::size_t reported = failures_.size();
  if (standard_error != nullptr) {
    for (std::size_t i = 0; i < reported; ++i) {
      standard_error->put(failures_.line(i).data(), failures_.line(i).size());
      standard_error->put_byte(kLineFeed);
    }
    standard_error->close();
  }
  return reported > 0;
}

// The DOS standard output takes the console's lines and the direct end-of-file mark; its close
// is checked as every close of a file written to is.
void Streams::close_standard_output() {
  if (const int error = dos_.close(kStandardOutput); error != 0) {
    failures_.add("write", console_name(kStandardOutput), dos_.describe(error));
  }
}

}  // namespace text
