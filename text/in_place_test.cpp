/*
 * Runs the command through run_text against FakeDos, which stands in for the host, and checks what
 * text --in-place leaves behind: bytes, attributes, standard error and exit status. A test fills
 * files and entries, calls run, then reads the same members back. FakeDos records the steps of a
 * run in in_place_calls and can fail one by its number or call a hook before it, so a conversion
 * can be stopped midway. After such a stop the file must be wholly old or wholly new.
 */
#include "in_place.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "exit_status.h"
#include "fake_dos.h"
#include "program.h"

namespace text {
namespace {

// Going in through run_text covers the reading of the options as well as the conversion. The words
// are bare pointers, so the strings behind them must outlive the call.
int run(FakeDos& dos, std::vector<const char*> words) {
  return run_text(dos, words);
}

// With -t the trailing blanks go and the leading ones stay; a bare LF becomes CR LF, and one
// end-of-file mark (0x1a) closes the file. The second file has a mode, owner and group of its own,
// so a replacement made with defaults would show.
TEST(InPlace, ConvertsEachFileAndKeepsItsModeOwnerAndGroup) {
  FakeDos dos;
  dos.directories.insert("d");
  dos.files["a.txt"] = "  a  \r\nb \n";
  dos.files["d/b.txt"] = "c\t\r\n\x1a\x1a\0\0";
  dos.entries["d/b.txt"] = {FileKind::regular, 1, 0640, 7, 8, 42, ""};
  EXPECT_EQ(run(dos, {"--in-place", "-t", "a.txt", "d/b.txt"}), kExitSuccess);
  EXPECT_EQ(dos.files["a.txt"], "  a\r\nb\r\n\x1a");
  EXPECT_EQ(dos.files["d/b.txt"], "c\r\n\x1a") << "the padding after the mark goes";
  EXPECT_EQ(dos.entries["d/b.txt"].mode, 0640u);
  EXPECT_EQ(dos.entries["d/b.txt"].owner, 7u);
  EXPECT_EQ(dos.entries["d/b.txt"].group, 8u);
  EXPECT_NE(dos.entries["d/b.txt"].modified, 42) << "the date is kept only when asked";
  EXPECT_EQ(dos.standard_error, "");
  EXPECT_EQ(dos.standard_output, "");
  EXPECT_TRUE(dos.temporary_files().empty());
  EXPECT_EQ(dos.open_handles, 0);
}

TEST(InPlace, TheHostOptionsApply) {
  FakeDos dos;
  dos.files["a.txt"] = "caf\x82 \r\n\x1a";
  dos.entries["a.txt"].modified = 42;
  // In code page 850 the byte 0x82 is a small e with an acute accent; u makes it the capital,
  // which --utf8 writes as C3 89. The t drops the blank, and --unix leaves a lone LF and no 0x1a.
  EXPECT_EQ(run(dos, {"--in-place", "--backup", "--keep-date", "--unix", "--utf8", "--codepage",
                      "850", "-tu", "a.txt"}),
            kExitSuccess);
  EXPECT_EQ(dos.files["a.txt"], "CAF\xc3\x89\n");
  EXPECT_EQ(dos.files["a.txt~"], "caf\x82 \r\n\x1a");
  EXPECT_EQ(dos.entries["a.txt"].modified, 42);
  // This run starts from what the first one wrote, so its backup holds the converted text, not the
  // original.
  EXPECT_EQ(run(dos, {"--in-place", "--backup=.old", "--unix", "a.txt"}), kExitSuccess);
  EXPECT_EQ(dos.files["a.txt.old"], "CAF\xc3\x89\n");
}

// Each is skipped with its line, keeps its bytes, and makes the run's status 1; the others are
// converted.
TEST(InPlace, SkipsWhatItMustNotReplace) {
  FakeDos dos;
  dos.directories.insert("sub");
  dos.files["ok.txt"] = "x \r\n";
  dos.files["binary.txt"] = std::string("a\0b\r\n", 5);
  dos.files["after.txt"] = "a\r\n\x1azz";
  dos.files["linked.txt"] = "l \r\n";
  dos.entries["linked.txt"].links = 2;
  dos.entries["link.txt"] = {FileKind::symlink, 1, 0777, 0, 0, 0, "ok.txt"};
  dos.entries["fifo"] = {FileKind::fifo, 1, 0644, 0, 0, 0, ""};
  dos.entries["socket"] = {FileKind::other, 1, 0644, 0, 0, 0, ""};
  dos.files["secret.txt"] = "s \r\n";
  dos.unopenable.insert("secret.txt");
  // ok.txt comes last, so its conversion shows that no refusal before it ends the run. c:prn
  // checks that a drive prefix does not hide a device name, and the name with control bytes that
  // they are told in octal (ESC as \033, LF as \012) instead of raw.
  EXPECT_EQ(run(dos, {"--in-place", "-t", "binary.txt", "after.txt", "linked.txt", "link.txt",
                      "fifo", "socket", "sub", "sub/", "secret.txt", "NUL", "c:prn", "gone.txt",
                      "g\x1b[2J\n", "ok.txt"}),
            kExitFailure);
  EXPECT_EQ(
      dos.standard_error,
      "text: binary.txt: skipped: it looks binary (a zero byte in its text, or data after its "
      "end-of-file mark; --force converts it anyway)\n"
      "text: after.txt: skipped: it looks binary (a zero byte in its text, or data after its "
      "end-of-file mark; --force converts it anyway)\n"
      "text: linked.txt: skipped: it has more than one hard link, which a new file in its place "
      "would split (--force converts it anyway)\n"
      "text: link.txt: skipped: a symbolic link (--follow-symlinks converts the file it names)\n"
      "text: fifo: skipped: a FIFO\n"
      "text: socket: skipped: not a regular file\n"
      "text: sub: skipped: a directory\n"
      "text: sub/: skipped: a directory\n"
      "text: secret.txt: skipped: it cannot be read (Permission denied)\n"
      "text: NUL: skipped: a device name, not a file\n"
      "text: c:prn: skipped: a device name, not a file\n"
      "text: gone.txt: No such file or directory\n"
      "text: g\\033[2J\\012: No such file or directory\n");
  EXPECT_EQ(dos.files["binary.txt"], std::string("a\0b\r\n", 5));
  EXPECT_EQ(dos.files["linked.txt"], "l \r\n");
  EXPECT_EQ(dos.files["ok.txt"], "x\r\n\x1a");
  EXPECT_TRUE(dos.temporary_files().empty());
  EXPECT_EQ(dos.open_handles, 0);
}

TEST(InPlace, ForceAndFollowSymlinksConvertWhatTheyName) {
  FakeDos dos;
  dos.directories.insert("real");
  // The blank after a is followed by a zero byte and b, so it is not trailing and t leaves it: six
  // bytes go in, seven come out with the mark.
  dos.files["binary.txt"] = std::string("a \0b\r\n", 6);
  dos.files["linked.txt"] = "l \r\n";
  dos.entries["linked.txt"].links = 2;
  dos.files["real/target.txt"] = "t \r\n";
  dos.entries["link.txt"] = {FileKind::symlink, 1, 0777, 0, 0, 0, "real/target.txt"};
  EXPECT_EQ(run(dos, {"--in-place", "--force", "--follow-symlinks", "-t", "binary.txt",
                      "linked.txt", "link.txt"}),
            kExitSuccess)
      << dos.standard_error;
  EXPECT_EQ(dos.files["binary.txt"], std::string("a \0b\r\n\x1a", 7))
      << "a zero byte is a character of its line";
  EXPECT_EQ(dos.files["linked.txt"], "l\r\n\x1a");
  EXPECT_EQ(dos.files["real/target.txt"], "t\r\n\x1a");
  EXPECT_EQ(dos.entries["link.txt"].kind, FileKind::symlink) << "the link stays a link";
}

TEST(InPlace, SaysWhatCouldNotBeKept) {
  FakeDos dos;
  dos.files["a.txt"] = "a \r\n";
  dos.entries["a.txt"].owner = 0;
  dos.may_set_owner = false;
  EXPECT_EQ(run(dos, {"--in-place", "-t", "a.txt"}), kExitFailure)
      << "converted, and the status says it was not all kept";
  EXPECT_EQ(dos.files["a.txt"], "a\r\n\x1a");
  EXPECT_EQ(dos.standard_error,
            "text: a.txt: converted, but its owner could not be kept (error 1)\n");

  // When the commit then fails, the old file stays and only that failure is told.
  const auto& calls = dos.in_place_calls;
  // The position found in the first run's record is used to fail the second run. Both fakes are
  // set up alike, so the same number hits the same call; without --backup the first rename_entry
  // is the commit.
  const auto commit = std::find(calls.begin(), calls.end(), "rename_entry");
  ASSERT_NE(commit, calls.end());
  FakeDos failing;
  failing.files["a.txt"] = "a \r\n";
  failing.entries["a.txt"].owner = 0;
  failing.may_set_owner = false;
  failing.failing_in_place_call = static_cast<int>(commit - calls.begin());
  EXPECT_EQ(run(failing, {"--in-place", "-t", "a.txt"}), kExitFailure);
  EXPECT_EQ(failing.files["a.txt"], "a \r\n");
  EXPECT_EQ(failing.standard_error, "text: a.txt: Input/output error\n");
}

TEST(InPlace, ALockedDirectoryIsRefused) {
  FakeDos dos;
  dos.files["a.txt"] = "a \r\n";
  dos.directory_locked = true;
  EXPECT_EQ(run(dos, {"--in-place", "-t", "a.txt"}), kExitFailure);
  EXPECT_EQ(dos.standard_error,
            "text: a.txt: skipped: another run is converting files beside it\n");
  EXPECT_EQ(dos.files["a.txt"], "a \r\n");
}

// A host that cannot lock (ENOLCK) converts without the lock and says so once, status 0.
TEST(InPlace, AHostWithoutLocksConvertsUnlockedAndSaysSoOnce) {
  FakeDos dos;
  dos.files["a.txt"] = "a \r\n";
  dos.files["b.txt"] = "b \r\n";
  dos.lock_error = ENOLCK;
  // Both files lie in one directory, yet one line is expected, under the first file's name. Unlike
  // a lock held by another run, a missing lock service leaves the status at success.
  EXPECT_EQ(run(dos, {"--in-place", "-t", "a.txt", "b.txt"}), kExitSuccess);
  EXPECT_EQ(dos.standard_error,
            "text: a.txt: the host cannot lock this directory (No locks available); written "
            "without the lock\n");
  EXPECT_EQ(dos.files["a.txt"], "a\r\n\x1a");
  EXPECT_EQ(dos.files["b.txt"], "b\r\n\x1a");
}

// A file written in place by another program at any step between its opening and the commit
// keeps that edit, and the run says so (status 1); nothing is left of the temporary file.
TEST(InPlace, AFileChangedInPlaceDuringTheRunIsLeftAsItIs) {
  for (const std::string step : {"rewind", "create_temporary", "keep_owner", "sync"}) {
    FakeDos dos;
    dos.files["a.txt"] = "a \r\n";
    bool changed = false;
    // The hook edits the file just before the named step. The flag keeps a later call of the same
    // name from editing again, and checking it afterwards proves that the step was reached.
    dos.before_in_place_call = [&](const std::string& call, std::size_t) {
      if (call != step || changed) return;
      changed = true;
      dos.change_in_place("a.txt", "edited \r\n");
    };
    EXPECT_EQ(run(dos, {"--in-place", "--backup", "-t", "a.txt"}), kExitFailure) << step;
    EXPECT_TRUE(changed) << step;
    EXPECT_EQ(dos.standard_error, "text: a.txt: changed during the run; nothing is added\n")
        << step;
    EXPECT_EQ(dos.files["a.txt"], "edited \r\n") << step;
    EXPECT_FALSE(dos.file("a.txt~")) << "no backup of a file not converted";
    EXPECT_TRUE(dos.temporary_files().empty());
    EXPECT_EQ(dos.open_handles, 0);
  }
}

// A backup whose name would pass the file system's limit (255 bytes) fails its file before
// anything changes; the names up to it convert.
TEST(InPlace, ABackupThatCannotBeNamedFailsBeforeAnythingChanges) {
  for (const std::size_t length : {224u, 225u, 240u, 251u, 254u, 255u}) {
    FakeDos dos;
    const std::string name(length, 'n');
    dos.files[name] = "a \r\n";
    const int status = run(dos, {"--in-place", "--backup", "-t", name.c_str()});
    SCOPED_TRACE(std::to_string(length));
    // The ~ adds one byte: a name of 254 gives a backup name of 255, which just fits, while 255
    // would need 256.
    if (length < 255) {
      EXPECT_EQ(status, kExitSuccess) << dos.standard_error;
      EXPECT_EQ(dos.files[name + "~"], "a \r\n");
    } else {
      EXPECT_EQ(status, kExitFailure);
      EXPECT_EQ(dos.standard_error, "text: " + name + ": File name too long\n");
      EXPECT_EQ(dos.files[name], "a \r\n");
      EXPECT_TRUE(dos.in_place_calls.empty()) << "nothing was asked of the disk";
    }
  }
}

TEST(InPlace, AFailedWriteKeepsTheFile) {
  FakeDos dos;
  dos.files["a.txt"] = "a \r\nb \r\n";
  // The fault is tied to the temporary file's name in the fake, so a.txt can still be read and it
  // is the writing of its replacement that runs out of room.
  dos.write_fault = FakeDos::Fault{".text.tmp0", 2, ENOSPC};
  EXPECT_EQ(run(dos, {"--in-place", "-t", "a.txt"}), kExitFailure);
  EXPECT_EQ(dos.standard_error, "text: a.txt: No space left on device\n");
  EXPECT_EQ(dos.files["a.txt"], "a \r\nb \r\n");
  EXPECT_TRUE(dos.temporary_files().empty());
  EXPECT_EQ(dos.open_handles, 0);
}

// A fault at each call of a run (a failed sync forgetting for good what it was to bring to the
// disk), or a disk that fills up at any byte: the file is the old one, under its name and on the
// disk, with nothing left of the new one, or, once it is committed, the whole new one; the run's
// status says which.
class InPlaceFaults : public testing::Test {
 protected:
  // The two texts differ from the second byte on and in length (8 and 7 bytes), so a file written
  // halfway matches neither.
  static constexpr const char* kOldText = "a \r\nb \r\n";
  static constexpr const char* kNewText = "a\r\nb\r\n\x1a";
  static int convert(FakeDos& dos) {
    dos.files["a.txt"] = kOldText;
    return run(dos, {"--in-place", "--backup", "--keep-date", "-t", "a.txt"});
  }
  // A fault told or harmless: the old file with status 1, or the whole new one.
  static void expect_old_or_new(FakeDos& dos, int status) {
    const std::string& now = dos.files["a.txt"];
    EXPECT_TRUE(now == kOldText || now == kNewText) << now;
    EXPECT_EQ(dos.on_disk("a.txt"), now) << "the disk holds what the name shows";
    // Only the old text fixes the status. The new text is accepted with either one, since a fault
    // can also strike after the commit.
    if (now == kOldText) {
      EXPECT_EQ(status, kExitFailure);
      EXPECT_NE(dos.standard_error, "") << "a file not converted is told";
    }
    EXPECT_TRUE(dos.temporary_files().empty());
    EXPECT_EQ(dos.open_handles, 0);
  }
};

TEST_F(InPlaceFaults, AFaultAtAnyCallLeavesTheOldFileOrTheNewOneAndNoTemporaryFile) {
  // A run without faults lists the calls; then a fresh fake for each call repeats the run with
  // that call failing. The runs agree up to the fault, so calls[n] names the call that fails. The
  // floor on the count keeps a nearly empty record from passing with little tested.
  FakeDos clean;
  ASSERT_EQ(convert(clean), kExitSuccess);
  const std::vector<std::string> calls = clean.in_place_calls;
  ASSERT_GT(calls.size(), 20u);
  for (std::size_t n = 0; n < calls.size(); ++n) {
    FakeDos dos;
    dos.failing_in_place_call = static_cast<int>(n);
    dos.failing_in_place_error = n % 2 == 0 ? EIO : ENOSPC;
    const int status = convert(dos);
    SCOPED_TRACE("fault at call " + std::to_string(n) + ", " + calls[n]);
    expect_old_or_new(dos, status);
    // The sweep of a crashed run's leftovers is no step of the conversion, and a handle only
    // read is let go whatever its close says: a fault there changes nothing.
    const bool harmless = calls[n] == "remove_leftovers" || calls[n] == "close" ||
                          (n + 1 < calls.size() && calls[n + 1] == "remove_leftovers");
    // Harmless faults have been through expect_old_or_new as well; they are excused only from
    // being told. The call just before remove_leftovers counts as part of the sweep.
    if (!harmless) {
      EXPECT_NE(dos.standard_error, "") << "every fault is told";
    }
  }
}

TEST_F(InPlaceFaults, AFullDiskAtAnyByteLeavesTheOldFileOrTheNewOne) {
  const std::size_t stored = std::string(kOldText).size();
  for (std::size_t room = 0; room <= std::string(kNewText).size(); ++room) {
    FakeDos dos;
    // The old file takes 8 bytes, so room is what remains for the 7 new ones: room 3 gives a limit
    // of 11, too little for the new text. At room 7 the message is no longer demanded.
    dos.disk_limit = stored + room;
    const int status = convert(dos);
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    expect_old_or_new(dos, status);
    if (room < std::string(kNewText).size()) {
      EXPECT_EQ(dos.standard_error, "text: a.txt: No space left on device\n");
    }
  }
}

// A crashed run's temporary files go when a later run holds the lock; each directory is looked
// through once a run, however many of its files are converted.
TEST(InPlace, EachDirectoryIsSweptOfLeftoversOnceARun) {
  FakeDos dos;
  dos.directories.insert("d");
  dos.files["a.txt"] = "a \r\n";
  dos.files["b.txt"] = "b \r\n";
  dos.files["d/c.txt"] = "c \r\n";
  dos.files["d/.text.tmp7"] = "left over";
  // The directories alternate, so remembering only the last one swept would give four sweeps
  // instead of two. d/c.txt comes twice, and its second conversion must leave the text as the
  // first made it.
  EXPECT_EQ(run(dos, {"--in-place", "-t", "a.txt", "d/c.txt", "b.txt", "d/c.txt"}), kExitSuccess);
  EXPECT_EQ(std::count(dos.in_place_calls.begin(), dos.in_place_calls.end(), "remove_leftovers"),
            2);
  EXPECT_FALSE(dos.file("d/.text.tmp7"));
  EXPECT_EQ(dos.files["d/c.txt"], "c\r\n\x1a");
}

TEST(InPlace, ABadCommandLineIsAUsageError) {
  struct Case {
    std::vector<const char*> words;
    std::string message;
  };
  // An x is not in the letter table and is ignored, which leaves no pass to run. --unix lifts the
  // need for letters, but not for a file.
  const Case cases[] = {
      {{"--in-place", "-t"}, "text: --in-place needs a FILE (see --help)\n"},
      {{"--in-place", "-ft", "a.txt"},
       "text: --in-place converts files: no f among the letters (see --help)\n"},
      {{"--in-place", "a.txt"}, "text: --in-place needs -LETTERS before the files (see --help)\n"},
      {{"--in-place", "-x", "a.txt"},
       "text: --in-place needs an instruction among the letters (see --help)\n"},
      {{"--in-place", "--unix"}, "text: --in-place needs a FILE (see --help)\n"},
  };
  for (const Case& c : cases) {
    FakeDos dos;
    dos.files["a.txt"] = "a \r\n";
    EXPECT_EQ(run(dos, c.words), kExitUsage);
    EXPECT_EQ(dos.standard_error, c.message);
    EXPECT_EQ(dos.files["a.txt"], "a \r\n");
  }
}

TEST(InPlace, TakesEveryWordAsAFileAndTheLettersWhole) {
  FakeDos dos;
  // The t stands last, so cutting the word short would leave the blanks in the files.
  std::vector<const char*> words = {"--in-place", "-qqqqqqqqqqqqqqqqqqqqt"};
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("f" + std::to_string(i));
  names.push_back(">out");
  // The pointers are taken only once names is complete, since growing the vector can move its
  // strings and leave earlier c_str() results dangling. >out must be taken as a file name, not a
  // redirection.
  for (const std::string& name : names) {
    dos.files[name] = "x \r\n";
    words.push_back(name.c_str());
  }
  EXPECT_EQ(run(dos, words), kExitSuccess) << dos.standard_error;
  for (const std::string& name : names) EXPECT_EQ(dos.files[name], "x\r\n\x1a") << name;
}

TEST(InPlace, UnixNeedsNoLetters) {
  FakeDos dos;
  dos.files["a.txt"] = "a \r\n\x1a";
  // With no pass asked for, only the line end and the mark change; the blank before the line end
  // stays.
  EXPECT_EQ(run(dos, {"--in-place", "--unix", "a.txt"}), kExitSuccess);
  EXPECT_EQ(dos.files["a.txt"], "a \n");
}

}  // namespace
}  // namespace text
