#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace dostools {
class OutputDirectory;
}

namespace text {

// The services of the operating system that the filter uses. The program's logic talks to the
// system through this interface only; the real one calls POSIX, the tests use an in-memory one.

using Handle = int;
inline constexpr Handle kNoHandle = -1;

// The standard handles that the command interpreter hands over (and may redirect).
inline constexpr Handle kStandardInput = 0;
inline constexpr Handle kStandardOutput = 1;
inline constexpr Handle kStandardError = 2;

enum class Access { read, write, append };

// The causes the logic itself gives for an open that fails before the system is asked, as the
// system's C library numbers them (describe() gives their text).
inline constexpr int kNoMemory = ENOMEM;
inline constexpr int kTooManyOpenFiles = EMFILE;

// Devices with a handle of their own; the console uses the standard handles and NUL needs none.
enum class Device { auxiliary, printer };

// The result of a read or write: the bytes moved, and the cause when fewer moved than asked
// because of a failure (0 when the end of a file was reached or a write was merely cut short).
struct Transfer {
  std::size_t count = 0;
  int error = 0;
  bool failed = false;
};

// The cause given by a system that does not offer a service.
inline constexpr int kNotOffered = ENOSYS;

class Dos {
 public:
  virtual ~Dos() = default;

  // The major version number of the system (function 30h).
  virtual int version() = 0;

  // Memory for one of the driver's buffers, or nothing when there is none left.
  virtual std::unique_ptr<char[]> reserve(std::size_t size) = 0;

  // Files by host name. Reading needs an existing file; writing creates or empties it;
  // appending opens or creates it and writes after its last byte. An existing file is also found
  // when only the case of its name differs. On failure: kNoHandle, and the cause in error.
  virtual Handle open_file(std::string_view name, Access access, int& error) = 0;
  virtual Handle open_device(Device device, Access access, int& error) = 0;

  // Whether the file called name is the file on disk open under handle (by device and inode; a
  // device, pipe or terminal is no such file).
  virtual bool is_same_file(Handle handle, std::string_view name) = 0;
  // Whether the two handles are open on one file on disk, in the same sense.
  virtual bool are_same_file(Handle first, Handle second) = 0;

  // Reads up to size bytes; a count of 0 without failure is the end of the input.
  virtual Transfer read(Handle handle, char* buffer, std::size_t size) = 0;
  // Writes all size bytes unless a failure or a cut-short write stops it.
  virtual Transfer write(Handle handle, const char* buffer, std::size_t size) = 0;
  // Releases the handle; 0, or the cause when the system reports that the close failed (for a
  // file written to, that its last bytes may not have arrived).
  [[nodiscard]] virtual int close(Handle handle) = 0;
  virtual bool is_terminal(Handle handle) = 0;

  // Keyboard input with echo (function 01h): reads standard input as the keyboard; Enter
  // arrives as CR. echo_keys shows the typed characters where the system echoes them.
  virtual Transfer read_keys(char* buffer, std::size_t size) = 0;
  virtual void echo_keys(const char* bytes, std::size_t size) = 0;

  // A readable text for a failure's cause.
  virtual std::string describe(int error) = 0;

  // Files converted in place. A system without these services refuses each with kNotOffered.
  // The calls of their directories, on this system's handles (read and written with read and
  // write, released with close), or none.
  virtual dostools::OutputDirectory* output_directory() { return nullptr; }
  // The file the symbolic link at path names, as a path of its own.
  virtual std::string resolve_link(std::string_view path, int& error);
  // Reads the file from its start again.
  virtual int rewind(Handle file);
};

}  // namespace text
