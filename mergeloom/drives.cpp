/*
 * Turns DOS paths into host paths and carries out file work on a Storage, raising the host's
 * errors as DosError. Drives checks a path, picks the drive's directory, looks for the name there
 * and hands out a DosFile that owns the open handle. DosFile reads and writes at offsets, and can
 * repair a file whose sync or close failed or whose name was removed. The handle is -1 once
 * closed, while the storage and the path stay for reopen.
 */
#include "drives.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "ascii_case.h"
#include "dos_error.h"
#include "host_errors.h"
#include "host_names.h"

namespace mergeloom {

namespace {

constexpr char kDriveSeparator = ':';
constexpr char kExtensionSeparator = '.';
constexpr char kCurrentDrive = '@';
constexpr unsigned char kFirstPrintable = 32;
constexpr std::string_view kHostPathCharacters = "/\\:*?\"<>|";
const std::string kCurrentDirectory = ".";

// Z is left out: the letters end at Y.
bool is_drive_character(char c) {
  const char letter = dostools::upper_case(c);
  return (letter >= 'A' && letter <= 'Y') || c == kCurrentDrive;
}

// Needs at least two characters, or substr throws; callers run is_improper_path first.
std::string_view name_part(std::string_view dos_path) {
  return dos_path.substr(2);
}

// The number depends on the call as well as on the error: ENOSPC is 67 when a file is created but
// 61 when one is written.
[[noreturn]] void fail(HostCall call, int host_error) {
  throw DosError{error_number(call, host_error), host_error};
}

// The piece in which a whole file is copied or written again.
constexpr std::size_t kCopyPiece = 64 * 1024;

}  // namespace

bool is_improper_path(std::string_view dos_path) {
  if (dos_path.size() < 2 || dos_path[1] != kDriveSeparator) return true;
  if (!is_drive_character(dos_path[0])) return true;
  const std::string_view name = name_part(dos_path);
  // A leading point is refused, which also keeps "." and ".." from naming a directory.
  if (name.empty() || name.front() == kExtensionSeparator) return true;
  return std::any_of(name.begin(), name.end(), [](char c) {
    // Without the cast, a byte such as 0xE9 would be negative where char is signed and would pass
    // for a control character.
    return static_cast<unsigned char>(c) < kFirstPrintable ||
           kHostPathCharacters.find(c) != std::string_view::npos;
  });
}

// --- DosFile

DosFile::DosFile(Storage& storage, int handle, std::string host_path, bool writable)
    : storage_(&storage), handle_(handle), host_path_(std::move(host_path)), writable_(writable) {}

// The source is left without storage or handle, so its destructor closes nothing.
DosFile::DosFile(DosFile&& other) noexcept
    : storage_(std::exchange(other.storage_, nullptr)),
      handle_(std::exchange(other.handle_, -1)),
      host_path_(std::move(other.host_path_)),
      writable_(other.writable_) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    // The file held so far is closed first, or its handle would leak; the test for self-assignment
    // keeps a file from closing itself.
    release();
    storage_ = std::exchange(other.storage_, nullptr);
    handle_ = std::exchange(other.handle_, -1);
    host_path_ = std::move(other.host_path_);
    writable_ = other.writable_;
  }
  return *this;
}

DosFile::~DosFile() {
  release();
}

bool DosFile::is_open() const {
  return storage_ != nullptr && handle_ >= 0;
}

std::uint64_t DosFile::size() {
  std::uint64_t size = 0;
  if (int error = storage_->file_size(handle_, size)) fail(HostCall::kRead, error);
  return size;
}

dostools::FileState DosFile::stamp() {
  dostools::FileState stamp;
  if (int error = storage_->file_state(handle_, stamp)) fail(HostCall::kRead, error);
  return stamp;
}

std::size_t DosFile::read_at(std::uint64_t offset, void* data, std::size_t count) {
  std::size_t got = 0;
  // A short read is no failure: near the end of the file the count returned is smaller than the
  // one asked for.
  if (int number = try_read_at(offset, data, count, got)) throw DosError{number, host_error_};
  return got;
}

void DosFile::write_at(std::uint64_t offset, const void* data, std::size_t count) {
  std::size_t written = 0;
  if (int number = try_write_at(offset, data, count, written)) {
    throw DosError{number, host_error_};
  }
}

void DosFile::truncate(std::uint64_t size) {
  if (int error = storage_->truncate(handle_, size)) fail(HostCall::kWrite, error);
}

int DosFile::try_read_at(std::uint64_t offset, void* data, std::size_t count, std::size_t& got) {
  // Cleared first, so a failure that sets no count reports 0 bytes and not an old value.
  got = 0;
  host_error_ = storage_->read_at(handle_, offset, data, count, got);
  return host_error_ == 0 ? 0 : error_number(HostCall::kRead, host_error_);
}

int DosFile::try_write_at(std::uint64_t offset, const void* data, std::size_t count,
                          std::size_t& written) {
  written = 0;
  host_error_ = storage_->write_counted_at(handle_, offset, data, count, written);
  return host_error_ == 0 ? 0 : error_number(HostCall::kWrite, host_error_);
}

void DosFile::release() {
  if (!is_open()) return;
  storage_->close(handle_);
  handle_ = -1;
}

void DosFile::close() {
  if (!is_open()) return;
  const int error = storage_->close(handle_);
  // Cleared before the throw, so that the destructor does not close the same handle a second time.
  handle_ = -1;
  if (error != 0 && writable_) fail(HostCall::kClose, error);
}

void DosFile::abandon() {
  if (!is_open()) return;
  storage_->abandon(handle_);
  handle_ = -1;
}

void DosFile::sync() {
  if (int error = storage_->sync(handle_)) fail(HostCall::kSync, error);
}

bool DosFile::is_linked() {
  std::uint64_t links = 0;
  if (int error = storage_->link_count(handle_, links)) fail(HostCall::kRead, error);
  return links != 0;
}

void DosFile::reopen() {
  if (is_open()) return;
  // Does nothing on an open file. Creation is not asked for, so a file that has gone raises an
  // error and is not replaced by an empty one.
  int handle = -1;
  if (int error = storage_->open_for_update(host_path_, false, handle)) {
    fail(HostCall::kOpenForUpdate, error);
  }
  handle_ = handle;
  writable_ = true;
}

// Every byte of the open file into `target` at the same offsets, and `target` cut to its size.
void DosFile::copy_into(int target) {
  // The size is taken once. 150000 bytes go in pieces of 65536, 65536 and 18928.
  const std::uint64_t total = size();
  std::vector<unsigned char> piece(kCopyPiece);
  for (std::uint64_t offset = 0; offset < total;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyPiece, total - offset));
    const std::size_t got = read_at(offset, piece.data(), want);
    // The file became shorter than its size at the start; without this the loop would never end.
    if (got == 0) break;
    if (int error = storage_->write_at(target, offset, piece.data(), got)) {
      fail(HostCall::kWrite, error);
    }
    // Moves on by what was read, not by what was wanted, so a short read leaves no gap.
    offset += got;
  }
  // Drops whatever the target held past the copied size.
  if (int error = storage_->truncate(target, total)) fail(HostCall::kWrite, error);
}

void DosFile::write_anew() {
  int handle = -1;
  if (int error = storage_->open_for_update(host_path_, true, handle)) {
    fail(HostCall::kCreate, error);
  }
  DosFile fresh(*storage_, handle, host_path_, true);  // released when the copy fails
  // Reads through the old handle, which stays in place until the swap, so a failure here leaves
  // this object as it was.
  copy_into(fresh.handle_);
  // The old file goes with `fresh`: no directory names it, and its bytes are all in the new one.
  std::swap(handle_, fresh.handle_);
}

void DosFile::rewrite() {
  // Source and target are the same handle: each piece goes back to the offset it came from, so the
  // contents stay the same.
  copy_into(handle_);
}

// --- Drives

Drives::Drives(Storage& storage, const CodePage* code_page) : storage_(storage), page_(code_page) {}

void Drives::map_drive(char letter, std::string directory) {
  // Keys are kept in upper case, as the lookups expect; mapping a letter again replaces its
  // directory.
  mapped_[dostools::upper_case(letter)] = std::move(directory);
}

std::optional<std::string> Drives::missing_mapping(char letter) {
  const auto it = mapped_.find(dostools::upper_case(letter));
  // directory_exists returns 0 when the directory is there and an error otherwise, so any error
  // counts as missing.
  if (it == mapped_.end() || storage_.directory_exists(it->second) == 0) return std::nullopt;
  return it->second;
}

const std::string& Drives::directory_of(char drive) const {
  auto it = mapped_.find(dostools::upper_case(drive));
  return it == mapped_.end() ? kCurrentDirectory : it->second;
}

std::string Drives::directory_path(char drive) const {
  std::string path = directory_of(drive);
  // Both "data" and "data/" give "data/".
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string Drives::host_name(std::string_view name) const {
  return page_ == nullptr ? std::string(name) : page_->text_of(name);
}

std::string Drives::host_path(std::string_view dos_path) const {
  if (is_improper_path(dos_path)) throw DosError{kBadFileName};
  return directory_path(dos_path[0]) + host_name(name_part(dos_path));
}

// The name's UTF-8 wins over its bytes, and either exactly over a case variant. An exact name is
// found without listing the directory; otherwise the directory is listed afresh at every lookup,
// so that a file copied in while a dialog waited is found when the step is repeated.
std::string Drives::find_name(const std::string& directory, std::string_view name) {
  const std::string text = host_name(name);
  for (const std::string_view wanted : {std::string_view(text), name}) {
    if (is_regular_file(storage_, directory, std::string(wanted))) return std::string(wanted);
  }
  // Asked after the exact names have failed, so that a missing directory raises its own error and
  // does not look like a missing file.
  if (int error = storage_.directory_exists(directory)) fail(HostCall::kFindDirectory, error);
  std::vector<std::string> names;
  if (int error = storage_.list_directory(directory, names)) {
    fail(HostCall::kFindDirectory, error);
  }
  for (const std::string_view wanted : {std::string_view(text), name}) {
    if (std::find(names.begin(), names.end(), wanted) != names.end()) return std::string(wanted);
  }
  std::string found;
  for (const std::string& candidate : names) {
    // The first in sorted order, whatever order the host lists them in.
    const bool same = same_name_but_case(candidate, text) || same_name_but_case(candidate, name);
    // Capitals sort before small letters, so SALES.HDR is taken before Sales.hdr and sales.hdr.
    if (same && (found.empty() || candidate < found)) found = candidate;
  }
  return found;
}

DosFile Drives::open_existing(std::string_view dos_path) {
  // Improper paths and missing directories have already thrown here; an empty text means just that
  // no such name exists.
  const std::string path = found_host_path(dos_path);
  if (path.empty()) throw DosError{kFileNotFound};
  int handle = -1;
  if (int error = storage_.open_for_reading(path, handle)) fail(HostCall::kOpenExisting, error);
  return DosFile(storage_, handle, path);
}

std::string Drives::found_host_path(std::string_view dos_path) {
  if (is_improper_path(dos_path)) throw DosError{kBadFileName};
  const std::string found = find_name(directory_of(dos_path[0]), name_part(dos_path));
  if (found.empty()) return {};
  return directory_path(dos_path[0]) + found;
}

std::optional<DosFile> Drives::create_new(std::string_view dos_path) {
  // Catches a name that differs in case alone, which a host with case-sensitive names would let
  // stand beside the new one.
  if (!found_host_path(dos_path).empty()) return std::nullopt;
  const std::string built = host_path(dos_path);
  int handle = -1;
  if (int error = storage_.create_new(built, handle)) {
    // The file appeared between the lookup and the creation, which is the same answer as finding
    // it.
    if (error == EEXIST) return std::nullopt;
    fail(HostCall::kCreate, error);
  }
  return DosFile(storage_, handle, built, true);
}

DosFile Drives::open_or_create(std::string_view dos_path) {
  // The lookup comes first so that an existing file is updated under its own spelling, and a new
  // one is made only when no variant exists.
  const std::string path = found_host_path(dos_path);
  int handle = -1;
  if (path.empty()) {
    const std::string built = host_path(dos_path);
    if (int error = storage_.open_for_update(built, true, handle)) fail(HostCall::kCreate, error);
    return DosFile(storage_, handle, built, true);
  }
  if (int error = storage_.open_for_update(path, false, handle)) {
    fail(HostCall::kOpenForUpdate, error);
  }
  return DosFile(storage_, handle, path, true);
}

}  // namespace mergeloom
