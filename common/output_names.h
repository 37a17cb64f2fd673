#pragma once

// The names and rules that both programs' outputs written beside their final name share: the
// temporary files' names, how long a run waits for another run's lock, and what an output that
// changed in place during the run looks like.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dostools {

// The longest name of one directory entry that the host's file systems take (NAME_MAX).
inline constexpr std::size_t kNameLimit = 255;

// How long a run waits for another run that writes into the same directory.
inline constexpr int kLockWaitMilliseconds = 5000;

// A temporary file's name: "." NAME "." PROGRAM "-" and sixteen hexadecimal digits, hidden from
// a plain listing and known as PROGRAM's by a later run of it. A NAME that would make the whole
// pass kNameLimit is cut, and a digest of the whole NAME follows the cut ("~" and sixteen
// digits), so that two long names still differ. Each program also knows the names an earlier
// version of it gave (`old_prefix`, sixteen digits, `old_suffix`), so that it removes those too.
struct TemporaryNames {
  std::string_view program;
  std::string_view old_prefix;  // empty: no names of an earlier scheme
  std::string_view old_suffix;
};

inline constexpr std::size_t kTemporaryDigits = 16;
inline constexpr char kDigestMark = '~';

namespace output_names_detail {

inline void append_hex(std::string& to, std::uint64_t value) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < kTemporaryDigits; ++i) {
    to += kHex[(value >> (4 * (kTemporaryDigits - 1 - i))) & 0xf];
  }
}

inline bool all_hex(std::string_view digits) {
  return digits.size() == kTemporaryDigits &&
         digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// FNV-1a over the bytes: not a secret, only a way to tell two long names apart.
inline std::uint64_t digest(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// The bytes that follow NAME in a temporary name, the digits aside: "." PROGRAM "-".
inline std::string tail_mark(std::string_view program) {
  return "." + std::string(program) + "-";
}

}  // namespace output_names_detail

// The part of a temporary name that comes from the output's name, cut to fit when it must.
inline std::string temporary_stem(const TemporaryNames& scheme, std::string_view output_name) {
  using namespace output_names_detail;
  const std::size_t fixed = 1 + tail_mark(scheme.program).size() + kTemporaryDigits;
  const std::size_t room = kNameLimit - fixed;
  if (output_name.size() <= room) return std::string(output_name);
  std::size_t keep = room - 1 - kTemporaryDigits;
  // A cut inside a UTF-8 sequence would leave half a character: the cut moves before it.
  while (keep > 0 && (static_cast<unsigned char>(output_name[keep]) & 0xc0) == 0x80) --keep;
  std::string stem(output_name.substr(0, keep));
  stem += kDigestMark;
  append_hex(stem, digest(output_name));
  return stem;
}

inline std::string temporary_name(const TemporaryNames& scheme, std::string_view output_name,
                                  std::uint64_t random) {
  using namespace output_names_detail;
  std::string name = "." + temporary_stem(scheme, output_name) + tail_mark(scheme.program);
  append_hex(name, random);
  return name;
}

// Whether `name` is one that `scheme`'s program gives its temporary files, today or earlier.
inline bool is_temporary_name(const TemporaryNames& scheme, std::string_view name) {
  using namespace output_names_detail;
  if (name.size() > kNameLimit) return false;
  if (!scheme.old_prefix.empty() && name.starts_with(scheme.old_prefix) &&
      name.ends_with(scheme.old_suffix) &&
      name.size() == scheme.old_prefix.size() + kTemporaryDigits + scheme.old_suffix.size() &&
      all_hex(name.substr(scheme.old_prefix.size(), kTemporaryDigits))) {
    return true;
  }
  const std::string mark = tail_mark(scheme.program);
  if (name.size() < 2 + mark.size() + kTemporaryDigits || name[0] != '.') return false;
  const std::size_t digits = name.size() - kTemporaryDigits;
  return name.substr(digits - mark.size(), mark.size()) == mark && all_hex(name.substr(digits));
}

// What a run knows of an output's original file to tell whether it changed in place meanwhile:
// its size, and its modification and change times to the nanosecond.
struct FileState {
  std::uint64_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  std::int64_t changed_seconds = 0;
  std::int64_t changed_nanoseconds = 0;
  friend bool operator==(const FileState&, const FileState&) = default;
};

// The detail of an output whose original changed in place during the run.
inline constexpr char kChangedDuringRun[] = "changed during the run; nothing is added";

// The line said once by a run that writes where the host cannot lock (flock fails with ENOLCK,
// as on some network file systems).
inline constexpr char kWrittenUnlocked[] =
    "the host cannot lock this directory (No locks available); written without the lock";

// How much of a replaced file's owner and group its new file took.
enum class OwnerKept { kBoth, kGroupOnly, kNeither };

// The note of an owner or group not kept, as both programs word it.
inline std::string owner_note(OwnerKept kept, std::string_view cause) {
  const char* what = kept == OwnerKept::kGroupOnly ? "its owner" : "its owner and group";
  return std::string(what) + " could not be kept (" + std::string(cause) + ")";
}

}  // namespace dostools
