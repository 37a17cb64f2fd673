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

// The handle and the buffers of a stream to be made; false (the cause kept) when there are none.
bool Streams::prepare(std::string_view name, Access access, Handle console, Prepared& prepared) {
  open_error_ = kTooManyOpenFiles;
  if (count_ == kMaxOpenStreams) return false;
  prepared.named = classify_name(name);
  const Target target = prepared.named.target;
  prepared.handle = open_handle(dos_, prepared.named, access, console, open_error_);
  if (prepared.handle == kNoHandle && needs_handle(target, access)) return false;
  open_error_ = kNoMemory;

  const bool reading = access == Access::read;
  const Buffering way = buffering(dos_, target, access, prepared.handle);
  const bool needs_raw = reading && reads_device(target);
  if (way.block > 0) {
    prepared.buffer = dos_.reserve(reading ? reading_buffer_size(way.block) : way.block);
  }
  if (needs_raw) prepared.raw = dos_.reserve(kStreamBufferSize);
  if ((way.block > 0 && !prepared.buffer) || (needs_raw && !prepared.raw)) {
    if (owns_handle(target, access)) (void)dos_.close(prepared.handle);  // nothing was written
    return false;
  }
  prepared.block = way.block;
  prepared.pass_each_line_feed = way.pass_each_line_feed;
  prepared.shown = target == Target::console ? console_name(prepared.handle) : std::string(name);
  return true;
}

TextReader* Streams::open_reader(std::string_view name, Handle console) {
  Prepared p;
  if (!prepare(name, Access::read, console, p)) return nullptr;
  auto reader =
      std::make_unique<TextReader>(dos_, failures_, p.named.target, p.handle, std::move(p.shown),
                                   std::move(p.buffer), p.block, std::move(p.raw));
  TextReader* opened = reader.get();
  streams_[count_++] = std::move(reader);
  return opened;
}

TextWriter* Streams::open_writer(std::string_view name, Access access, Handle console) {
  Prepared p;
  if (!prepare(name, access, console, p)) return nullptr;
  auto writer = std::make_unique<TextWriter>(dos_, failures_, p.named.target, access, p.handle,
                                             std::move(p.shown), std::move(p.buffer), p.block,
                                             p.pass_each_line_feed);
  TextWriter* opened = writer.get();
  streams_[count_++] = std::move(writer);
  return opened;
}

TextWriter* Streams::writer_at(std::size_t i) {
  return streams_[i]->is_writing() ? static_cast<TextWriter*>(streams_[i].get()) : nullptr;
}

std::string Streams::open_failure_cause() {
  return dos_.describe(open_error_);
}

bool Streams::finish(TextWriter* standard_error) {
  for (std::size_t i = 0; i < count_; ++i) {
    if (TextWriter* writer = writer_at(i)) writer->flush();
  }
  for (std::size_t i = 0; i < count_; ++i) {
    TextWriter* writer = writer_at(i);
    if (writer != nullptr && writer != standard_error) writer->close();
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
