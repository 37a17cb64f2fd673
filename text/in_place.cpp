#include "in_place.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ascii.h"
#include "common_names.h"
#include "exit_status.h"
#include "failure_log.h"
#include "file_lines.h"
#include "host_options.h"
#include "instruction_letters.h"
#include "output_directory.h"
#include "output_names.h"
#include "targets.h"
#include "text_reader.h"
#include "text_writer.h"
#include "transform.h"

namespace text {
namespace {

constexpr std::string_view kCurrentDirectory = ".";
constexpr std::string_view kRootDirectory = "/";
constexpr std::string_view kParentDirectory = "..";
constexpr int kWouldBlock = EWOULDBLOCK;  // another run holds the lock
constexpr int kNoLocks = ENOLCK;          // the host cannot lock the directory
constexpr int kNameTooLong = ENAMETOOLONG;

// A path as its directory and the name in it.
struct Place {
  std::string directory;
  std::string name;
};
Place place_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {std::string(kCurrentDirectory), std::string(path)};
  const std::string_view directory = slash == 0 ? kRootDirectory : path.substr(0, slash);
  return {std::string(directory), std::string(path.substr(slash + 1))};
}

using dostools::EntryFacts;
using dostools::EntryKind;

// Whether the bytes look binary: a zero byte before the first end-of-file mark, or after it
// anything but marks and zeros (the padding DOS leaves after the mark).
class BinaryLook {
 public:
  void take(const char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size && !binary_; ++i) {
      const char c = bytes[i];
      if (!after_mark_) {
        if (c == '\0') binary_ = true;
        if (c == kEndOfFileMark) after_mark_ = true;
      } else if (c != '\0' && c != kEndOfFileMark) {
        binary_ = true;
      }
    }
  }
  bool binary() const { return binary_; }

 private:
  bool after_mark_ = false;
  bool binary_ = false;
};

// The handles of one conversion, released whatever way it ends; a temporary file that was not
// committed is removed, unless it has no name.
class Handles {
 public:
  explicit Handles(dostools::OutputDirectory& outputs) : outputs_(outputs) {}
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;
  ~Handles() {
    if (temporary != kNoHandle) {
      if (!temporary_name.empty()) (void)outputs_.remove_entry(directory, temporary_name);
      (void)outputs_.close(temporary);
    }
    if (file != kNoHandle) (void)outputs_.close(file);
    if (directory != kNoHandle) (void)outputs_.close(directory);  // lets go of the lock
  }
  Handle directory = kNoHandle;
  Handle file = kNoHandle;
  Handle temporary = kNoHandle;
  std::string temporary_name;  // while it has one and is not committed

 private:
  dostools::OutputDirectory& outputs_;
};

class InPlaceRun {
 public:
  InPlaceRun(Dos& dos, dostools::OutputDirectory* outputs, const HostSettings& settings,
             InstructionSet set)
      : dos_(dos),
        outputs_(outputs),
        settings_(settings),
        set_(set),
        cases_(settings.code_page != nullptr ? &settings.code_page->cases() : nullptr),
        utf8_(settings.utf8 ? &settings.text_page() : nullptr) {}

  // Converts the file at path; whether it was converted.
  bool convert(std::string_view path);

 private:
  bool skip(std::string_view path, std::string_view reason) {
    say(host_line(path, "skipped: " + std::string(reason)));
    return false;
  }
  bool cannot(std::string_view path, int error) {
    say(host_line(path, dos_.describe(error)));
    return false;
  }
  void note(std::string_view path, const std::string& what) {
    say(host_line(path, "converted, but " + what));
  }
  // What could not be kept of a file is told once the file is converted, never before a
  // failure that leaves the old file.
  void keep_note(const std::string& what) { kept_notes_.push_back(what); }
  void tell_notes(std::string_view path) {
    for (const std::string& what : kept_notes_) note(path, what);
  }
  // A line of this program's own about the file.
  void tell(std::string_view path, std::string_view detail) {
    say("text: " + shown_name(path) + ": " + std::string(detail));
  }
  void say(const std::string& line) {
    const std::string out = line + "\n";
    dos_.write(kStandardError, out.data(), out.size());
  }

  bool convert_at(std::string_view path, std::string_view shown_path, bool followed,
                  std::string& follow_to);
  bool convert_locked(dostools::OutputDirectory& outputs, Handles& handles, const Place& place,
                      std::string_view path, std::string_view shown_path, bool followed,
                      std::string& follow_to);
  bool commit(dostools::OutputDirectory& outputs, Handles& handles, const Place& place,
              const EntryFacts& facts, const EntryFacts& opened, std::string_view shown_path);
  void sweep(dostools::OutputDirectory& outputs, Handle directory);
  std::optional<std::string_view> refusal(const EntryFacts& facts, std::uint64_t backup_links,
                                          bool followed) const;
  std::uint64_t backup_links(dostools::OutputDirectory& outputs, Handle directory,
                             const std::string& name, const EntryFacts& facts);
  bool looks_binary(Handle file, int& error);
  bool write_converted(Handles& handles, std::string_view path);
  void keep_attributes(dostools::OutputDirectory& outputs, Handle temporary,
                       const EntryFacts& facts);

  Dos& dos_;
  dostools::OutputDirectory* outputs_;  // none on a system that cannot convert files in place
  const HostSettings& settings_;
  InstructionSet set_;
  const CaseMap* cases_;                 // u and s by a code page's letters, or none
  const CodePage* utf8_;                 // the page of --utf8, or none
  std::vector<std::string> kept_notes_;  // of the file being converted
  bool owner_lost_ = false;              // of the file being converted
  bool told_unlocked_ = false;           // that the host cannot lock, once a run
  // The directories swept of a crashed run's temporary files, by device and inode: each once a
  // run, since a run over many files in one directory would otherwise read it again for each.
  std::set<std::pair<std::uint64_t, std::uint64_t>> swept_;
};

bool InPlaceRun::convert(std::string_view path) {
  if (classify_name(path).target != Target::file) {
    return skip(path, "a device name, not a file");
  }
  std::string target;
  const bool converted = convert_at(path, path, false, target);
  if (target.empty()) return converted;
  std::string unused;
  return convert_at(target, path, true, unused);
}

// Why a name is not converted, or nothing when it is.
std::optional<std::string_view> InPlaceRun::refusal(const EntryFacts& facts,
                                                    std::uint64_t backup_links,
                                                    bool followed) const {
  switch (facts.kind) {
    case EntryKind::kMissing:
    case EntryKind::kRegular:
      break;
    case EntryKind::kSymlink:
      if (followed) return "a symbolic link that names another link";
      return "a symbolic link (--follow-symlinks converts the file it names)";
    case EntryKind::kDirectory:
      return "a directory";
    case EntryKind::kFifo:
      return "a FIFO";
    case EntryKind::kSocket:
    case EntryKind::kDevice:
    case EntryKind::kOther:
      return "not a regular file";
  }
  if (facts.kind == EntryKind::kRegular && facts.links - backup_links > 1 &&
      !settings_.in_place.force) {
    return "it has more than one hard link, which a new file in its place would split "
           "(--force converts it anyway)";
  }
  return std::nullopt;
}

// How many of a file's links are its backup under --backup's name: 1 when the backup is the file
// itself (a run that ended between linking the backup and its commit leaves it so, and the user
// may have linked it so), else 0. Such a link is not split by the conversion: the backup is
// made again from the same file.
std::uint64_t InPlaceRun::backup_links(dostools::OutputDirectory& outputs, Handle directory,
                                       const std::string& name, const EntryFacts& facts) {
  const auto& suffix = settings_.in_place.backup_suffix;
  if (!suffix || facts.kind != EntryKind::kRegular || facts.links < 2) return 0;
  EntryFacts backup;
  const bool same = outputs.facts_at(directory, name + *suffix, backup) == 0 &&
                    backup.kind == EntryKind::kRegular && dostools::same_file(backup, facts);
  return same ? 1 : 0;
}

void InPlaceRun::sweep(dostools::OutputDirectory& outputs, Handle directory) {
  EntryFacts self;
  if (outputs.facts_of(directory, self) != 0) return;
  if (!swept_.emplace(self.device, self.inode).second) return;
  (void)outputs.remove_leftovers(directory);
}

// path: where the file is; shown_path: the name the user gave, which the messages use.
// follow_to: set to the file a symbolic link names when that is to be converted instead.
bool InPlaceRun::convert_at(std::string_view path, std::string_view shown_path, bool followed,
                            std::string& follow_to) {
  const Place place = place_of(path);
  if (place.name.empty() || place.name == kCurrentDirectory || place.name == kParentDirectory) {
    return skip(shown_path, "a directory");
  }
  kept_notes_.clear();
  owner_lost_ = false;
  // A backup that cannot be named fails the file before anything changes.
  if (const auto& suffix = settings_.in_place.backup_suffix;
      suffix && place.name.size() + suffix->size() > dostools::kNameLimit) {
    return cannot(shown_path, kNameTooLong);
  }
  if (outputs_ == nullptr) return cannot(shown_path, kNotOffered);
  dostools::OutputDirectory& outputs = *outputs_;
  Handles handles(outputs);
  if (const int error = outputs.open_directory(place.directory, handles.directory); error != 0) {
    handles.directory = kNoHandle;
    return cannot(shown_path, error);
  }
  if (const int locked = outputs.lock_directory(handles.directory, dostools::kLockWaitMilliseconds);
      locked != 0) {
    if (locked == kWouldBlock) return skip(shown_path, "another run is converting files beside it");
    if (locked != kNoLocks) return cannot(shown_path, locked);
    // Converted all the same, without the lock; said once a run.
    if (!told_unlocked_) tell(shown_path, dostools::kWrittenUnlocked);
    told_unlocked_ = true;
  }
  sweep(outputs, handles.directory);
  return convert_locked(outputs, handles, place, path, shown_path, followed, follow_to);
}

bool InPlaceRun::convert_locked(dostools::OutputDirectory& outputs, Handles& handles,
                                const Place& place, std::string_view path,
                                std::string_view shown_path, bool followed,
                                std::string& follow_to) {
  EntryFacts facts;
  if (const int error = outputs.facts_at(handles.directory, place.name, facts); error != 0) {
    return cannot(shown_path, error);
  }
  int error = 0;
  if (facts.kind == EntryKind::kSymlink && settings_.in_place.follow_symlinks && !followed) {
    follow_to = dos_.resolve_link(path, error);  // converted once this directory is let go
    return follow_to.empty() ? cannot(shown_path, error) : false;
  }
  if (const auto reason =
          refusal(facts, backup_links(outputs, handles.directory, place.name, facts), followed)) {
    return skip(shown_path, *reason);
  }

  if (const int opened = outputs.open_entry(handles.directory, place.name, handles.file);
      opened != 0) {
    handles.file = kNoHandle;
    return skip(shown_path, "it cannot be read (" + dos_.describe(opened) + ")");
  }
  EntryFacts opened;
  if (outputs.facts_of(handles.file, opened) != 0 || opened.kind != EntryKind::kRegular ||
      !dostools::same_file(opened, facts)) {
    return skip(shown_path, "it changed while it was looked at");
  }
  if (!settings_.in_place.force) {
    if (looks_binary(handles.file, error)) {
      return skip(shown_path,
                  "it looks binary (a zero byte in its text, or data after its end-of-file "
                  "mark; --force converts it anyway)");
    }
    if (error != 0) return cannot(shown_path, error);
    if (const int rewound = dos_.rewind(handles.file); rewound != 0) {
      return cannot(shown_path, rewound);
    }
  }

  if (const int made = outputs.create_temporary(handles.directory, place.name, handles.temporary,
                                                handles.temporary_name);
      made != 0) {
    handles.temporary = kNoHandle;
    return cannot(shown_path, made);
  }
  if (!write_converted(handles, shown_path)) return false;
  keep_attributes(outputs, handles.temporary, facts);
  if (const int synced = outputs.sync(handles.temporary); synced != 0) {
    return cannot(shown_path, synced);
  }
  return commit(outputs, handles, place, facts, opened, shown_path);
}

// The new file in the old one's place, unless the old one changed meanwhile; then the directory
// synced.
bool InPlaceRun::commit(dostools::OutputDirectory& outputs, Handles& handles, const Place& place,
                        const EntryFacts& facts, const EntryFacts& opened,
                        std::string_view shown_path) {
  EntryFacts before_commit;
  if (outputs.facts_at(handles.directory, place.name, before_commit) != 0 ||
      !dostools::same_file(before_commit, facts)) {
    return skip(shown_path, "it changed while it was converted");
  }
  EntryFacts now;
  if (const int error = outputs.facts_of(handles.file, now); error != 0) {
    return cannot(shown_path, error);
  }
  if (now.state != opened.state) {
    tell(shown_path, dostools::kChangedDuringRun);
    return false;
  }
  if (const auto& suffix = settings_.in_place.backup_suffix) {
    const int linked = outputs.link_entry(handles.directory, place.name, place.name + *suffix);
    if (linked != 0) return cannot(shown_path, linked);
  }
  if (const int named = outputs.name_temporary(handles.directory, handles.temporary, place.name,
                                               handles.temporary_name);
      named != 0) {
    return cannot(shown_path, named);
  }
  if (const int renamed =
          outputs.rename_entry(handles.directory, handles.temporary_name, place.name, true);
      renamed != 0) {
    return cannot(shown_path, renamed);
  }
  handles.temporary_name.clear();
  tell_notes(shown_path);
  // An owner or group not kept makes the run's status 1, the file converted all the same.
  const bool converted_ok = !owner_lost_;
  const Handle committed_file = std::exchange(handles.temporary, kNoHandle);
  const int closed = outputs.close(committed_file);
  if (const int synced = outputs.sync(handles.directory); synced != 0 || closed != 0) {
    note(shown_path, "its directory could not be synced (" +
                         dos_.describe(synced ? synced : closed) +
                         "), so after a crash the old file may be back");
    return false;
  }
  return converted_ok;
}

bool InPlaceRun::looks_binary(Handle file, int& error) {
  std::unique_ptr<char[]> block = dos_.reserve(kDiskBlockSize);
  if (!block) {
    error = kNoMemory;
    return false;
  }
  BinaryLook look;
  for (;;) {
    const Transfer got = dos_.read(file, block.get(), kDiskBlockSize);
    if (got.failed) {
      error = got.error;
      return false;
    }
    if (got.count == 0) return false;
    look.take(block.get(), got.count);
    if (look.binary()) return true;
  }
}

// The file's text, converted, into the temporary file; the failures of reading and writing are
// reported under the file's name.
bool InPlaceRun::write_converted(Handles& handles, std::string_view path) {
  std::unique_ptr<char[]> input_buffer = dos_.reserve(reading_buffer_size(kDiskBlockSize));
  std::unique_ptr<char[]> output_buffer = dos_.reserve(kDiskBlockSize);
  if (!input_buffer || !output_buffer) return cannot(path, kNoMemory);
  FailureLog failures;
  TextReader input(dos_, failures, Target::file, handles.file, std::string(path),
                   std::move(input_buffer), kDiskBlockSize, nullptr);
  TextWriter output(dos_, failures, Target::file, Access::write, handles.temporary,
                    std::string(path), std::move(output_buffer), kDiskBlockSize, false);
  if (settings_.unix_text) output.write_unix_text(utf8_);
  transform_file_lines(input, output, set_, Runs::where_plain, cases_, ZeroByte::ordinary);
  if (!settings_.unix_text) output.put_byte(kEndOfFileMark);
  output.flush();
  for (std::size_t i = 0; i < failures.size(); ++i) say(failures.line(i));
  return failures.empty();
}

void InPlaceRun::keep_attributes(dostools::OutputDirectory& outputs, Handle temporary,
                                 const EntryFacts& facts) {
  dostools::OwnerKept kept = dostools::OwnerKept::kBoth;
  if (const int error = outputs.keep_owner(temporary, facts.owner, facts.group, kept); error != 0) {
    keep_note(dostools::owner_note(kept, dos_.describe(error)));
    owner_lost_ = true;  // the file is converted, and the run says it was not all kept
  }
  // The mode after the owner: a change of owner may clear the set-user and set-group bits.
  if (const int error = outputs.keep_mode(temporary, facts.mode); error != 0) {
    keep_note("its mode could not be kept (" + dos_.describe(error) + ")");
  }
  if (settings_.in_place.keep_date) {
    if (const int error = outputs.keep_modification_time(temporary, facts.state.modified_seconds,
                                                         facts.state.modified_nanoseconds);
        error != 0) {
      keep_note("its modification time could not be kept (" + dos_.describe(error) + ")");
    }
  }
}

}  // namespace

int run_in_place(Dos& dos, const HostSettings& settings, std::span<const char* const> words) {
  // The letters are read whole: the DOS limit of 14 characters is the DOS command line's, not
  // this host's. A '?' shows no usage screen here.
  Instructions letters;
  std::size_t first_file = 0;
  if (!words.empty() && words.front()[0] == '-') {
    letters = read_instruction_letters(std::string_view(words.front()).substr(1));
    first_file = 1;
    // A "--" after the letters ends the options: every word after it is a file.
    if (first_file < words.size() && std::string_view(words[first_file]) == kEndOfOptions) {
      ++first_file;
    }
  } else if (!settings.unix_text) {
    return report_usage_error(dos, "--in-place needs -LETTERS before the files");
  }
  if (letters.filter) {
    return report_usage_error(dos, "--in-place converts files: no f among the letters");
  }
  if (letters.set == 0 && !settings.unix_text) {
    return report_usage_error(dos, "--in-place needs an instruction among the letters");
  }
  if (first_file == words.size()) return report_usage_error(dos, "--in-place needs a FILE");

  InPlaceRun run(dos, dos.output_directory(), settings, letters.set);
  bool all = true;
  for (const char* path : words.subspan(first_file)) all = run.convert(path) && all;
  return all ? kExitSuccess : kExitFailure;
}

}  // namespace text
