#pragma once

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "storage.h"

namespace mergeloom {

// An in-memory disk for tests, seen through the path calls and through the output directory's
// calls on the same handles: directories holding files, every call counted, and faults on
// demand. A path is "dir/name"; a path without '/' lies in the current directory ".", which
// exists from the start. A fault fires once and is then gone (except the disk limit and the
// read-only switch, which stay until changed); a failed call changes nothing, except that a
// failed sync forgets the bytes it was to bring to the disk, as a host does that cannot write
// back what it holds for a file.
class FakeStorage final : public Storage, public dostools::OutputDirectory {
 public:
  enum class Call {
    kDirectoryExists,
    kListDirectory,
    kOpenForReading,
    kOpenForUpdate,
    kFileSize,
    kReadAt,
    kWriteAt,
    kClose,
    kSync,
    kLinkCount,
    kTruncate,
    kCreateNew,
    kRename,  // rename and rename_entry
    kRemove,  // remove, remove_entry and the removal of abandon
    kPathKind,
    kOpenDirectory,
    kLockDirectory,
    kFactsAt,
    kFactsOf,
    kOpenEntry,
    kCreateTemporary,
    kNameTemporary,
    kCopyContents,
    kKeepOwner,
    kKeepMode,
    kKeepModificationTime,
    kLinkEntry,
    kRemoveLeftovers,
    kFileState,
    kLast = kFileState,
  };
  static constexpr std::size_t kCallKinds = static_cast<std::size_t>(Call::kLast) + 1;

  FakeStorage();

  // The file system.
  void add_directory(const std::string& dir);
  void remove_directory(const std::string& dir);  // with its files (open handles keep working)
  // Creates or replaces a file (its directory is added when missing).
  void put_file(const std::string& path, std::string_view bytes);
  void remove_file(const std::string& path);
  // Another program writes the file in place: open handles read the new bytes, and its
  // modification time moves on.
  void change_file(const std::string& path, std::string_view bytes);
  bool has_file(const std::string& path) const;
  // The bytes of a file; empty when there is none.
  std::string file(const std::string& path) const;
  // The bytes the disk holds for a file: those put there and those a successful sync covered
  // (a position never brought to the disk holds 0).
  std::string on_disk(const std::string& path) const;
  // Every file as "dir/name", sorted.
  std::vector<std::string> file_paths() const;
  // The bytes held by all files together.
  std::uint64_t bytes_stored() const;
  int open_handles() const { return static_cast<int>(handles_.size()); }
  // The permission bits of a file (0644 for a file put there); -1 when there is none.
  int mode(const std::string& path) const;
  void set_mode(const std::string& path, int mode);
  // Another run holds the lock of the directory (lock_directory then fails with EWOULDBLOCK)
  // until release_lock.
  void hold_lock(const std::string& dir) { held_elsewhere_.insert(normal_name(dir)); }
  void release_lock(const std::string& dir) { held_elsewhere_.erase(normal_name(dir)); }
  // How many syncs of the directory succeeded.
  int directory_syncs(const std::string& dir) const {
    auto it = directory_syncs_.find(normal_name(dir));
    return it == directory_syncs_.end() ? 0 : it->second;
  }
  // Whether some handle of this storage holds the directory's lock.
  bool locked(const std::string& dir) const;
  // Temporary files under names of their own (".NAME.mergeloom-" and a number), as on a file
  // system without files without a name; by default they have no name until name_temporary.
  void use_named_temporaries(bool named) { named_temporaries_ = named; }
  // A directory entry of another kind than a file (a link, a FIFO, ...) at `path`; the files'
  // calls do not see it, facts_at and path_kind do.
  void put_entry(const std::string& path, EntryKind kind);

  // Another program writes `bytes` at `offset` of the file at `path`, in place: its open handles
  // see it, and its state (size and times) changes.
  void change_in_place(const std::string& path, std::uint64_t offset, std::string_view bytes);
  // The owner and group of a replaced file cannot be given to its new file (as for a user who
  // may not give files away): keep_owner keeps only `kept` and tells `error`.
  void refuse_owner(dostools::OwnerKept kept, int error = EPERM) { owner_refusal_ = {kept, error}; }

  // Faults.
  // The call numbered `n` (the calls are numbered from 1 since the storage was made) fails.
  void fail_call(std::uint64_t n, int error);
  // The next call of this kind fails; with `skip`, the one after `skip` more such calls.
  void fail_next(Call kind, int error, int skip = 0);
  // Before the `nth` call of this kind (counted from 1 since the storage was made) is carried
  // out, `action` runs, as a signal would arrive then.
  void before_call(Call kind, std::uint64_t nth, std::function<void()> action);
  // Every write that would leave the disk holding more than `bytes` fails (nothing is written).
  void limit_disk(std::uint64_t bytes, int error = ENOSPC);
  void unlimit_disk() { limit_.reset(); }
  // A bad spot at byte `offset` of the file at `path`: every read of the file that reaches the
  // byte reads the bytes before it and then fails with `error`, as does every write, which
  // writes the bytes before it (as a disk that fills up there does); with `once`, only the first
  // such call fails. A read or write that stops short of the byte does not see it.
  void fail_reads_at(const std::string& path, std::uint64_t offset, int error, bool once = true);
  void fail_writes_at(const std::string& path, std::uint64_t offset, int error, bool once = true);
  // Opening for update, writing, creating, renaming and removing fail with EROFS while set.
  void set_read_only(bool read_only) { read_only_ = read_only; }
  void clear_faults();
  // How many injected faults (of any sort) have fired.
  int faults_fired() const { return faults_fired_; }

  // Counting.
  std::uint64_t calls() const { return calls_; }
  std::uint64_t calls(Call kind) const { return calls_by_kind_[static_cast<std::size_t>(kind)]; }

  // Storage.
  int directory_exists(const std::string& dir) override;
  int list_directory(const std::string& dir, std::vector<std::string>& names) override;
  int open_for_reading(const std::string& path, int& handle) override;
  int open_for_update(const std::string& path, bool create, int& handle) override;
  int file_size(int handle, std::uint64_t& size) override;
  int read_at(int handle, std::uint64_t offset, void* data, std::size_t count,
              std::size_t& got) override;
  int write_counted_at(int handle, std::uint64_t offset, const void* data, std::size_t count,
                       std::size_t& written) override;
  int close(int handle) override;
  int abandon(int handle) override;
  int sync(int handle) override;
  int link_count(int handle, std::uint64_t& links) override;
  int truncate(int handle, std::uint64_t size) override;
  int file_state(int handle, dostools::FileState& state) override;
  int create_new(const std::string& path, int& handle) override;
  int rename(const std::string& from, const std::string& to) override;
  int remove(const std::string& path) override;
  int path_kind(const std::string& path, EntryKind& kind) override;

  // dostools::OutputDirectory (close and sync are the Storage's).
  int open_directory(const std::string& dir, int& handle) override;
  int lock_directory(int dir, int wait_milliseconds) override;
  int remove_leftovers(int dir) override;
  int facts_at(int dir, const std::string& name, dostools::EntryFacts& facts) override;
  int facts_of(int handle, dostools::EntryFacts& facts) override;
  int open_entry(int dir, const std::string& name, int& handle) override;
  int create_temporary(int dir, const std::string& output_name, int& handle,
                       std::string& name) override;
  int name_temporary(int dir, int handle, const std::string& output_name,
                     std::string& name) override;
  int copy_contents(int from, int to) override;
  int keep_owner(int handle, unsigned owner, unsigned group, dostools::OwnerKept& kept) override;
  int keep_mode(int handle, unsigned mode) override;
  int keep_modification_time(int handle, std::int64_t seconds, std::int64_t nanoseconds) override;
  unsigned new_file_mode() override { return kNewFileMode; }
  int link_entry(int dir, const std::string& from, const std::string& to) override;
  int rename_entry(int dir, const std::string& from, const std::string& to, bool replace) override;
  int remove_entry(int dir, const std::string& name) override;

  // The owner and group of every file of the fake, and the mode a new file gets.
  static constexpr unsigned kOwner = 1000;
  static constexpr unsigned kGroup = 1000;
  static constexpr unsigned kNewFileMode = 0644;

 private:
  static std::string normal_name(const std::string& dir);
  int kind_at(const std::string& path, EntryKind& kind) const;
  struct FileData {
    std::string bytes;           // what a read sees
    std::string on_disk;         // what the disk holds
    std::vector<bool> unsynced;  // the positions written since the last sync
    int mode = 0644;
    std::int64_t changes = 0;  // how often it was written: its modification and change time
  };
  using Bytes = std::shared_ptr<FileData>;
  struct Directory {
    std::map<std::string, Bytes> files;
    std::map<std::string, EntryKind> others;  // entries that are not files
  };
  struct Handle {
    Bytes bytes;
    bool writable = false;
    std::string directory;  // a directory handle: its directory
    bool locks = false;     // it holds the directory's lock
    std::string created;    // the path of the file this open created
  };
  // The file at `name` of the directory of the directory handle `dir`, or none.
  Directory* directory_of_handle(int dir);

  struct SpotFault {
    std::string path;
    std::uint64_t offset;
    int error;
    bool once;
  };
  // The first bad spot that a call on `handle` over `count` bytes from `offset` reaches, or none.
  std::vector<SpotFault>::iterator spot_reached(std::vector<SpotFault>& spots, const Handle& handle,
                                                std::uint64_t offset, std::size_t count);
  // Counts the call and returns the error of a fault that fires on it, or 0.
  int begin_call(Call kind);
  int open_file(const std::string& path, bool writable, bool create, int& handle);
  Directory* find_directory(const std::string& dir);
  const Directory* find_directory(const std::string& dir) const;
  Handle* find_handle(int handle);
  const FileData* find_file(const std::string& path) const;
  static void resize(FileData& file, std::uint64_t size);
  static void fill_facts(const FileData& file, dostools::EntryFacts& facts);

  std::map<std::string, Directory> directories_;
  std::map<int, Handle> handles_;
  int next_handle_ = 3;

  std::uint64_t calls_ = 0;
  std::array<std::uint64_t, kCallKinds> calls_by_kind_{};
  std::map<std::uint64_t, int> call_faults_;
  std::map<std::pair<Call, std::uint64_t>, std::function<void()>> call_actions_;
  struct NextFault {
    int error;
    int skip;
  };
  std::array<std::optional<NextFault>, kCallKinds> next_faults_{};
  struct Limit {
    std::uint64_t bytes;
    int error;
  };
  std::optional<Limit> limit_;
  bool read_only_ = false;
  std::vector<SpotFault> read_spots_;
  std::vector<SpotFault> write_spots_;
  int faults_fired_ = 0;
  std::set<std::string> held_elsewhere_;
  bool named_temporaries_ = false;
  struct OwnerRefusal {
    dostools::OwnerKept kept;
    int error;
  };
  std::optional<OwnerRefusal> owner_refusal_;
  std::map<std::string, int> directory_syncs_;
  std::uint64_t temporaries_made_ = 0;
};

}  // namespace mergeloom
