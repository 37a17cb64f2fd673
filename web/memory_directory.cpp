/*
 * Keeps one flat directory of files in memory and answers file operations on it with 0 or an errno
 * value. A name and an open handle each share ownership of a File, so a file that is open outlives
 * its removal or replacement by name. An input starts as a mere reference to bytes on the
 * JavaScript side, and reads go there until the first change takes the whole of it into memory. A
 * new output can be created without a name, written through its handle, given a temporary name and
 * then renamed, which marks it as committed.
 */
#include "memory_directory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace dostools_web {

using dostools::EntryFacts;
using dostools::EntryKind;

namespace {

constexpr char kDirectory[] = ".";
constexpr char kDirectoryPrefix[] = "./";
// One device number serves every entry, so the inode alone tells two files apart.
constexpr std::uint64_t kDevice = 1;
constexpr std::uint64_t kDirectoryInode = 0;  // the files' count from 1
constexpr unsigned kNewFileMode = 0644;

}  // namespace

// Turns an input into a file held in memory, which has to happen before its bytes can change; for
// a file already in memory it does nothing.
bool MemoryDirectory::File::take_in() {
  if (!from_input) return true;
  try {
    bytes.resize(input.size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (read_input(input, 0, bytes.data(), bytes.size()) != bytes.size()) return false;
  // Cleared only after every byte has arrived: after a short read the file still counts as an
  // input, and reads go on asking the JavaScript side.
  from_input = false;
  return true;
}

MemoryDirectory::FilePtr MemoryDirectory::new_file(const std::string& name) {
  auto file = std::make_shared<File>();
  file->name = name;
  file->inode = next_inode_++;
  return file;
}

// Counts the names that share this File: 0 for a temporary not yet named, 2 after link_entry has
// given a file a second name.
std::uint64_t MemoryDirectory::links_of(const FilePtr& file) const {
  return static_cast<std::uint64_t>(std::count_if(
      files_.begin(), files_.end(), [&file](const auto& entry) { return entry.second == file; }));
}

// Only the reference is stored here and no byte is read. A second input of the same name takes the
// place of the first.
void MemoryDirectory::add_input(const std::string& name, InputSource source) {
  FilePtr file = new_file(name);
  file->from_input = true;
  file->input = source;
  files_[name] = std::move(file);
}

// Lists what is held in memory, including an input that a write or resize has taken in. The
// outputs point into the Files and copy nothing, so they hold only while those Files live.
std::vector<MemoryDirectory::Output> MemoryDirectory::written() const {
  std::vector<Output> outputs;
  for (const auto& [name, file] : files_) {
    if (!file->from_input) outputs.push_back({name, &file->bytes});
  }
  return outputs;
}

// Lists only files that went through rename_file, the one place here that sets the mark.
std::vector<MemoryDirectory::Output> MemoryDirectory::committed() const {
  std::vector<Output> outputs;
  for (const auto& [name, file] : files_) {
    if (file->committed) outputs.push_back({name, &file->bytes});
  }
  return outputs;
}

bool MemoryDirectory::is_directory(const std::string& path) {
  return path == kDirectory || path == kDirectoryPrefix;
}

// Reduces a path to a name in the one directory, or to an empty string when it cannot be one:
// "./a.txt" gives "a.txt", while "./", ".." and "sub/a.txt" give nothing.
std::string MemoryDirectory::entry_of(const std::string& path) {
  std::string name = path.starts_with(kDirectoryPrefix) ? path.substr(2) : path;
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return {};
  return name;
}

int MemoryDirectory::directory_at(const std::string& path) const {
  if (is_directory(path)) return 0;
  return has_entry(entry_of(path)) ? ENOTDIR : ENOENT;
}

// An Open without a file stands for the directory itself; file_of gives null for it just as for an
// unknown number.
int MemoryDirectory::new_handle(Open open) {
  const int number = next_handle_++;
  handles_[number] = std::move(open);
  return number;
}

MemoryDirectory::Open* MemoryDirectory::find(int handle) {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

MemoryDirectory::File* MemoryDirectory::file_of(int handle) {
  Open* open = find(handle);
  return open == nullptr ? nullptr : open->file.get();
}

std::vector<std::string> MemoryDirectory::entry_names() const {
  std::vector<std::string> names;
  for (const auto& entry : files_) names.push_back(entry.first);
  return names;
}

void MemoryDirectory::add_entry(const std::string& name) {
  if (!has_entry(name)) files_[name] = new_file(name);
}

int MemoryDirectory::open_named(const std::string& name, bool writable, int& handle) {
  auto it = files_.find(name);
  if (it == files_.end()) return ENOENT;
  handle = new_handle({it->second, writable});
  return 0;
}

// A read at or past the end succeeds with got at 0. Otherwise the count is cut to what is left:
// with 10 bytes in the file, 4 asked for at offset 8 become 2, and an input that delivers fewer
// than those 2 is an EIO.
int MemoryDirectory::read_file(File& file, std::uint64_t offset, void* data, std::size_t count,
                               std::size_t& got) {
  got = 0;
  const std::uint64_t size = file.size();
  if (offset >= size) return 0;
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(count, size - offset));
  if (!file.from_input) {
    std::memcpy(data, file.bytes.data() + offset, wanted);
    got = wanted;
    return 0;
  }
  got = read_input(file.input, offset, data, wanted);
  if (progress_ != nullptr) progress_(file.name, offset + got, size);
  return got == wanted ? 0 : EIO;
}

// What the page cannot hold fails the write as a full disk would, and is remembered by name.
int MemoryDirectory::refused(const File& file) {
  if (std::find(too_large_.begin(), too_large_.end(), file.name) == too_large_.end()) {
    too_large_.push_back(file.name);
  }
  return ENOMEM;
}

int MemoryDirectory::write_file(File& file, std::uint64_t offset, const void* data,
                                std::size_t count) {
  if (!file.take_in()) return refused(file);
  try {
    // Writing in sequence lands here and lets the string grow by appending. Any other offset
    // overwrites in place, after a resize if the data reaches past the end: 3 bytes at offset 12
    // of a 10-byte file make it 15 long, with zeros at 10 and 11.
    if (offset == file.bytes.size()) {
      file.bytes.append(static_cast<const char*>(data), count);
      return 0;
    }
    if (offset + count > file.bytes.size()) file.bytes.resize(offset + count);
  } catch (const std::bad_alloc&) {
    return refused(file);
  }
  std::memcpy(file.bytes.data() + offset, data, count);
  return 0;
}

int MemoryDirectory::resize_file(File& file, std::uint64_t size) {
  if (!file.take_in()) return refused(file);
  try {
    file.bytes.resize(size);
  } catch (const std::bad_alloc&) {
    return refused(file);
  }
  return 0;
}

int MemoryDirectory::rename_file(const std::string& from, const std::string& to, bool replace) {
  auto it = files_.find(from);
  if (it == files_.end()) return ENOENT;
  if (!replace && has_entry(to)) return EEXIST;
  // This reference keeps the File alive once its entry is erased. Erasing before inserting also
  // lets a file be renamed to its own name when replace is set.
  FilePtr file = it->second;
  files_.erase(it);
  // Progress and refusals report this name, so it follows the rename.
  file->name = to;
  file->committed = true;
  files_[to] = std::move(file);
  return 0;
}

int MemoryDirectory::remove_file(const std::string& name) {
  return files_.erase(name) != 0 ? 0 : ENOENT;
}

int MemoryDirectory::open_directory(const std::string& path, int& dir) {
  if (int error = directory_at(path)) return error;
  dir = new_handle({});
  return 0;
}

int MemoryDirectory::lock_directory(int dir, int) {
  return find(dir) != nullptr ? 0 : EBADF;
}

// No run before this one left anything in the page's directory.
int MemoryDirectory::remove_leftovers(int dir) {
  return find(dir) != nullptr ? 0 : EBADF;
}

// The facts are reset before any check, so a failed call leaves defaults and not the values of an
// earlier entry.
int MemoryDirectory::facts_at(int dir, const std::string& name, EntryFacts& facts) {
  facts = EntryFacts{};
  if (find(dir) == nullptr) return EBADF;
  auto it = files_.find(name);
  if (it == files_.end()) return ENOENT;
  facts_of_file(it->second, facts);
  return 0;
}

int MemoryDirectory::facts_of(int handle, EntryFacts& facts) {
  facts = EntryFacts{};
  Open* open = find(handle);
  if (open == nullptr) return EBADF;
  if (open->file == nullptr) {
    facts.kind = EntryKind::kDirectory;
    facts.device = kDevice;
    facts.inode = kDirectoryInode;
    facts.links = 1;
    return 0;
  }
  facts_of_file(open->file, facts);
  return 0;
}

void MemoryDirectory::facts_of_file(const FilePtr& file, EntryFacts& facts) const {
  facts.kind = EntryKind::kRegular;
  facts.device = kDevice;
  facts.inode = file->inode;
  facts.links = links_of(file);
  facts.mode = kNewFileMode;
  facts.state.size = file->size();
}

int MemoryDirectory::open_entry(int dir, const std::string& name, int& handle) {
  if (find(dir) == nullptr) return EBADF;
  return open_named(name, false, handle);
}

int MemoryDirectory::create_temporary(int dir, const std::string& output_name, int& handle,
                                      std::string& name) {
  if (find(dir) == nullptr) return EBADF;
  // The File carries the output's name from the start, so that a refused write is remembered under
  // that name and not a temporary one. Until it is named, the handle alone owns it, and closing
  // the handle discards it.
  handle = new_handle({new_file(output_name), true});
  name.clear();  // a file without a name until its commit
  return 0;
}

int MemoryDirectory::name_temporary(int dir, int handle, const std::string& output_name,
                                    std::string& name) {
  Open* open = find(handle);
  if (find(dir) == nullptr || open == nullptr || open->file == nullptr) return EBADF;
  // A name already given is kept, so a repeated call adds no second entry.
  if (!name.empty()) return 0;
  // The counter moves on at each try, so a name that is taken leads to another attempt with a new
  // number.
  do {
    name = dostools::temporary_name(temporaries_, output_name, ++temporaries_made_);
  } while (has_entry(name));
  files_[name] = open->file;
  return 0;
}

// Replaces the target's whole contents, so a target that is still an input is not read first. An
// input source is read straight into the target and stays on the JavaScript side, which avoids
// holding its bytes twice.
int MemoryDirectory::copy_contents(int from, int to) {
  File* source = file_of(from);
  File* target = file_of(to);
  if (source == nullptr || target == nullptr) return EBADF;
  try {
    target->bytes.resize(static_cast<std::size_t>(source->size()));
  } catch (const std::bad_alloc&) {
    return refused(*target);
  }
  // Set after the resize, so that a target refused for lack of memory remains the input it was.
  target->from_input = false;
  std::size_t got = 0;
  if (source->from_input) {
    got = read_input(source->input, 0, target->bytes.data(), target->bytes.size());
  } else {
    std::memcpy(target->bytes.data(), source->bytes.data(), source->bytes.size());
    got = source->bytes.size();
  }
  return got == target->bytes.size() ? 0 : EIO;
}

// Every file of the page has the same owner, group and mode, and no times: there is nothing to
// give a new file.
int MemoryDirectory::keep_owner(int handle, unsigned, unsigned, dostools::OwnerKept& kept) {
  kept = dostools::OwnerKept::kBoth;
  return file_of(handle) != nullptr ? 0 : EBADF;
}

int MemoryDirectory::keep_mode(int handle, unsigned) {
  return file_of(handle) != nullptr ? 0 : EBADF;
}

int MemoryDirectory::keep_modification_time(int handle, std::int64_t, std::int64_t) {
  return file_of(handle) != nullptr ? 0 : EBADF;
}

unsigned MemoryDirectory::new_file_mode() {
  return kNewFileMode;
}

// Both names then share one File: a write through either shows in both, and links_of counts them
// both.
int MemoryDirectory::link_entry(int dir, const std::string& from, const std::string& to) {
  if (find(dir) == nullptr) return EBADF;
  auto it = files_.find(from);
  if (it == files_.end()) return ENOENT;
  files_[to] = it->second;
  return 0;
}

int MemoryDirectory::rename_entry(int dir, const std::string& from, const std::string& to,
                                  bool replace) {
  if (find(dir) == nullptr) return EBADF;
  return rename_file(from, to, replace);
}

int MemoryDirectory::remove_entry(int dir, const std::string& name) {
  if (find(dir) == nullptr) return EBADF;
  return remove_file(name);
}

// The bytes live only in memory, so there is nothing to flush and just the handle is checked.
int MemoryDirectory::sync(int handle) {
  return find(handle) != nullptr ? 0 : EBADF;
}

int MemoryDirectory::close(int handle) {
  return handles_.erase(handle) != 0 ? 0 : EBADF;
}

}  // namespace dostools_web
