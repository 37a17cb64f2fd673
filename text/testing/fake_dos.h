#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dos.h"
#include "output_directory.h"

namespace text {

// What a name is on the fake's disk.
enum class FileKind { missing, regular, directory, symlink, fifo, other };

// An in-memory system for the tests: files in a map, the standard handles as strings, a chosen
// version, and injected failures of opening, reading, writing and memory. It is its own output
// directory for files converted in place, on the same handles.
class FakeDos final : public Dos, public dostools::OutputDirectory {
 public:
  // The names the faults use for the standard handles; files go by their name.
  static constexpr const char* kInputName = "<stdin>";
  static constexpr const char* kOutputName = "<stdout>";
  static constexpr const char* kErrorName = "<stderr>";

  struct Fault {
    std::string name;
    std::size_t after = 0;  // bytes that still go through
    int error = 0;          // 0: the write is cut short without an error
  };

  int dos_version = 5;
  std::string standard_input;  // fd 0, read directly and as the keyboard
  std::string standard_output;
  std::string standard_error;
  std::string echoed;
  std::string auxiliary_input;
  std::string auxiliary_output;
  std::string printer_output;
  bool terminal[3] = {false, false, false};
  std::size_t max_read = std::numeric_limits<std::size_t>::max();  // bytes per read call
  std::map<std::string, std::string> files;
  // The file of files that a standard handle stands for in the same-file checks (its bytes are
  // still those of standard_input or standard_output).
  std::map<Handle, std::string> standard_handle_files;
  std::set<std::string> unopenable;  // names that cannot be opened
  bool devices_missing = false;
  std::optional<Fault> read_fault;
  std::optional<Fault> write_fault;
  std::map<std::string, int> close_faults;  // by name: the cause with which its close fails
  int failing_reservation = -1;             // the number (from 0) of the reservation that fails
  int reservations = 0;
  std::vector<std::size_t> output_writes;  // the sizes of the writes to fd 1
  int open_handles = 0;
  bool standard_output_closed = false;

  // Files in place: every directory named here exists ("." always); an entry gives what a name
  // is when it is not a plain file of mode 0644, or a file's own facts.
  struct Entry {
    FileKind kind = FileKind::regular;
    std::uint64_t links = 1;
    unsigned mode = 0644;
    unsigned owner = 1000;
    unsigned group = 1000;
    std::int64_t modified = 1000000;
    std::string link_target;   // a symbolic link's
    std::int64_t changed = 0;  // the change time: how often change_in_place wrote it
  };
  std::set<std::string> directories = {"."};
  std::map<std::string, Entry> entries;
  bool may_set_owner = true;
  bool directory_locked = false;  // another run holds every directory's lock
  int lock_error = 0;             // the cause with which every lock fails (ENOLCK)
  // The calls of files in place made, by name: the output directory's, and the reads, writes
  // and closes of the handles it opened.
  std::vector<std::string> in_place_calls;
  int failing_in_place_call = -1;    // the number (from 0) of the call that fails
  int failing_in_place_error = EIO;  // with this cause; a failed sync forgets what it was to
                                     // bring to the disk, for good
  // A write of a file in place that would make all files together hold more bytes than this
  // writes what fits and fails with ENOSPC, as a full disk does.
  std::optional<std::size_t> disk_limit;
  // Runs before each in-place call, with the call's name and number (from 0), as another
  // program or a signal would act then.
  std::function<void(const std::string&, std::size_t)> before_in_place_call;
  // Another program writes the file in place: its bytes, and its modification and change times.
  void change_in_place(const std::string& path, const std::string& bytes);
  // The temporary files made so far are called ".text.tmp" and a number, in their directory.
  static constexpr const char* kTemporaryPrefix = ".text.tmp";

  int version() override { return dos_version; }
  std::unique_ptr<char[]> reserve(std::size_t size) override;
  Handle open_file(std::string_view name, Access access, int& error) override;
  Handle open_device(Device device, Access access, int& error) override;
  bool is_same_file(Handle handle, std::string_view name) override;
  bool are_same_file(Handle first, Handle second) override;
  Transfer read(Handle handle, char* buffer, std::size_t size) override;
  Transfer write(Handle handle, const char* buffer, std::size_t size) override;
  int close(Handle handle) override;
  bool is_terminal(Handle handle) override;
  Transfer read_keys(char* buffer, std::size_t size) override;
  void echo_keys(const char* bytes, std::size_t size) override;
  std::string describe(int error) override;

  dostools::OutputDirectory* output_directory() override { return this; }
  std::string resolve_link(std::string_view path, int& error) override;
  int rewind(Handle file) override;

  // dostools::OutputDirectory (close is the Dos's).
  int open_directory(const std::string& path, int& dir) override;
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
  unsigned new_file_mode() override { return 0644; }
  int link_entry(int dir, const std::string& from, const std::string& to) override;
  int rename_entry(int dir, const std::string& from, const std::string& to, bool replace) override;
  int remove_entry(int dir, const std::string& name) override;
  int sync(int handle) override;

  // The names of files whose name begins with the temporary prefix.
  std::vector<std::string> temporary_files() const;

  // The file's bytes (found without regard to case), or nothing.
  std::optional<std::string> file(std::string_view name) const;
  // The bytes the disk holds under the path: what a power failure would leave. A file in place
  // written since its last sync (or since a sync that failed) holds what it held before.
  std::optional<std::string> on_disk(const std::string& path) const;

 private:
  struct OpenFile {
    std::string name;
    std::string* data;
    std::size_t position;
    bool writing;
    bool in_place = false;  // opened by the output directory's calls
  };
  std::string* find(std::string_view name, std::string* actual_name = nullptr);
  std::string name_of(Handle handle) const;
  std::string* file_of(Handle handle);
  Transfer serve(std::string_view name, const std::string& from, std::size_t& position,
                 char* buffer, std::size_t size);
  Transfer take(std::string_view name, std::string& into, const char* buffer, std::size_t size);

  bool fails(const char* call);
  std::string path_in(Handle directory, std::string_view name) const;
  int facts_of_path(const std::string& path, dostools::EntryFacts& facts);
  std::uint64_t inode_of(const std::string& path);

  // A file in place written through a handle: before the write, what the disk holds is noted
  // here, and a sync brings the bytes, unless a sync of the file failed.
  void note_unsynced(const std::string& path);
  std::size_t bytes_stored() const;

  std::map<Handle, OpenFile> open_;
  std::map<std::string, std::string> unsynced_;  // by path: what the disk holds meanwhile
  std::set<std::string> forgotten_;              // the paths whose sync failed
  std::map<Handle, std::string> open_directories_;
  std::map<std::string, std::uint64_t> inodes_;
  std::uint64_t next_inode_ = 1;
  int temporaries_made_ = 0;
  Handle next_handle_ = 5;
  std::size_t input_position_ = 0;
  std::size_t auxiliary_position_ = 0;
  std::map<std::string, std::size_t> read_so_far_;
  std::map<std::string, std::size_t> written_so_far_;
};

}  // namespace text
