#pragma once

#include <cstddef>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dos.h"

namespace text {

// An in-memory system for the tests: files in a map, the standard handles as strings, a chosen
// version, and injected failures of opening, reading, writing and memory.
class FakeDos final : public Dos {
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

  // The file's bytes (found without regard to case), or nothing.
  std::optional<std::string> file(std::string_view name) const;

 private:
  struct OpenFile {
    std::string name;
    std::string* data;
    std::size_t position;
    bool writing;
  };
  std::string* find(std::string_view name, std::string* actual_name = nullptr);
  std::string name_of(Handle handle) const;
  std::string* file_of(Handle handle);
  Transfer serve(std::string_view name, const std::string& from, std::size_t& position,
                 char* buffer, std::size_t size);
  Transfer take(std::string_view name, std::string& into, const char* buffer, std::size_t size);

  std::map<Handle, OpenFile> open_;
  Handle next_handle_ = 5;
  std::size_t input_position_ = 0;
  std::size_t auxiliary_position_ = 0;
  std::map<std::string, std::size_t> read_so_far_;
  std::map<std::string, std::size_t> written_so_far_;
};

}  // namespace text
