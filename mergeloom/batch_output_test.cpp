// The batch's outputs on the in-memory disk: what stands at the output name, the directory's
// lock, the commit, the temporary files and the modes.
#include "batch_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "batch.h"
#include "exit_status.h"
#include "fake_run.h"
#include "fake_storage.h"

namespace mergeloom {
namespace {

using Call = FakeStorage::Call;
using Existing = BatchRequest::Existing;
using Format = BatchRequest::Format;

const std::string kSampleMerge = new_merge_file(kSampleRecords);
const std::string kOldMerge = new_merge_file("OLD\x12\n\x05\n");
const std::string kOldCsv = "NAME,CITY\r\nOLD,ONE\r\n";
const std::string kExists = "exists; give --append to add to it or --replace to write it anew";

struct OutputRun {
  FakeStorage storage;
  std::ostringstream out;
  std::ostringstream err;
  int status = -1;

  OutputRun() {
    storage.put_file("data/SALES.HDR", kSampleHeader);
    storage.put_file("data/SALES.DTA", kSampleData);
    storage.add_directory("out");
  }
  OutputRun& run(Existing existing, Format format = Format::kMergeFile) {
    BatchRequest request;
    request.databases = {"data/SALES"};
    request.output_dir = "out";
    request.existing = existing;
    request.format = format;
    status = run_batch(storage, storage, request, out, err);
    return *this;
  }
  // The temporary files left in the output directory.
  int temporaries() const {
    int count = 0;
    for (const std::string& path : storage.file_paths()) {
      if (is_temporary_name(path.substr(path.rfind('/') + 1))) ++count;
    }
    return count;
  }
};

std::string output_of(Format format) {
  return format == Format::kCsv ? "out/SALES.csv" : "out/SALES.WP";
}

// Anything at the output name that is not a regular file is left alone whatever the request,
// and said what it is; a link is never written through.
struct EntryCase {
  std::string label;
  EntryKind kind;
  std::string message;
};
void PrintTo(const EntryCase& c, std::ostream* os) {
  *os << c.label;
}
class NotAFile : public testing::TestWithParam<EntryCase> {};

TEST_P(NotAFile, AtTheOutputNameIsRefusedForEveryRequest) {
  for (Existing existing : {Existing::kRefuse, Existing::kAppend, Existing::kReplace}) {
    OutputRun run;
    run.storage.put_entry("out/SALES.WP", GetParam().kind);
    run.run(existing);
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_EQ(run.err.str(), "mergeloom: out/SALES.WP: " + GetParam().message + "\n");
    EXPECT_FALSE(run.storage.has_file("out/SALES.WP"));
    EXPECT_EQ(run.temporaries(), 0);
    EXPECT_EQ(run.storage.open_handles(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, NotAFile,
    testing::Values(EntryCase{"Link", EntryKind::kSymlink,
                              "is a symbolic link; a batch output is never written through one"},
                    EntryCase{"Fifo", EntryKind::kFifo,
                              "exists as a FIFO, not as a file; nothing is written there"},
                    EntryCase{"Directory", EntryKind::kDirectory,
                              "exists as a directory, not as a file; nothing is written there"},
                    EntryCase{"Device", EntryKind::kDevice,
                              "exists as a device, not as a file; nothing is written there"}),
    [](const testing::TestParamInfo<EntryCase>& info) { return info.param.label; });

// Another run writing into the directory holds its lock: after the wait this database is refused
// and nothing is written.
TEST(BatchOutput, ALockedDirectoryRefusesTheDatabase) {
  OutputRun run;
  run.storage.put_file("out/SALES.WP", kOldMerge);
  run.storage.hold_lock("out");
  run.run(Existing::kAppend);
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_EQ(run.err.str(),
            "mergeloom: out/SALES.WP: another run is writing into its directory; not converted "
            "(try again when it has ended)\n");
  EXPECT_EQ(run.storage.file("out/SALES.WP"), kOldMerge);
}

// A host that cannot lock the directory at all (a network file system) writes without the lock,
// says so once, and counts each such output among the warnings, so that --strict refuses it; any
// other failure of the lock fails the database.
TEST(BatchOutput, AHostWithoutLocksWritesWithoutTheLockAndSaysSoOnce) {
  const std::string kUnlocked =
      "the host cannot lock this directory (No locks available); written without the lock";
  OutputRun run;
  run.storage.put_file("data/OTHER.HDR", kSampleHeader);
  run.storage.put_file("data/OTHER.DTA", kSampleData);
  run.storage.fail_next(Call::kLockDirectory, ENOLCK);
  BatchRequest request;
  request.databases = {"data/SALES", "data/OTHER"};
  request.output_dir = "out";
  run.storage.before_call(Call::kLockDirectory, 2,
                          [&] { run.storage.fail_next(Call::kLockDirectory, ENOLCK); });
  run.status = run_batch(run.storage, run.storage, request, run.out, run.err);
  EXPECT_EQ(run.status, kExitCompleted) << run.err.str();
  EXPECT_EQ(run.err.str(), "mergeloom: out/SALES.WP: warning: " + kUnlocked + "\n");
  EXPECT_NE(run.out.str().find("2 converted, 0 failed, 2 with warnings"), std::string::npos)
      << run.out.str();
  EXPECT_EQ(run.storage.file("out/SALES.WP"), kSampleMerge);
  EXPECT_EQ(run.storage.file("out/OTHER.WP"), kSampleMerge);

  OutputRun strict;
  strict.storage.fail_next(Call::kLockDirectory, ENOLCK);
  request.databases = {"data/SALES"};
  request.strict = true;
  strict.status = run_batch(strict.storage, strict.storage, request, strict.out, strict.err);
  EXPECT_EQ(strict.status, kExitFailed);
  EXPECT_EQ(strict.err.str(),
            "mergeloom: out/SALES.WP: " + kUnlocked + "; with --strict nothing is written\n");
  EXPECT_FALSE(strict.storage.has_file("out/SALES.WP"));
  EXPECT_EQ(strict.temporaries(), 0);

  OutputRun failing;
  failing.storage.fail_next(Call::kLockDirectory, EIO);
  failing.run(Existing::kRefuse);
  EXPECT_EQ(failing.status, kExitFailed);
  EXPECT_FALSE(failing.storage.has_file("out/SALES.WP"));
}

// An owner or group that cannot be kept is a warning; with --strict the old file stays as it is.
TEST(BatchOutput, AnOwnerThatCannotBeKeptIsAWarning) {
  struct OwnerCase {
    dostools::OwnerKept kept;
    const char* what;
  };
  for (const OwnerCase& c : {OwnerCase{dostools::OwnerKept::kGroupOnly, "its owner"},
                             OwnerCase{dostools::OwnerKept::kNeither, "its owner and group"}}) {
    for (Existing existing : {Existing::kReplace, Existing::kAppend}) {
      for (bool strict : {false, true}) {
        OutputRun run;
        run.storage.put_file("out/SALES.WP", kOldMerge);
        run.storage.refuse_owner(c.kept);
        BatchRequest request;
        request.databases = {"data/SALES"};
        request.output_dir = "out";
        request.existing = existing;
        request.strict = strict;
        run.status = run_batch(run.storage, run.storage, request, run.out, run.err);
        const std::string note =
            std::string(c.what) + " could not be kept (Operation not permitted)";
        SCOPED_TRACE(note + (strict ? ", --strict" : ""));
        if (strict) {
          EXPECT_EQ(run.status, kExitFailed);
          EXPECT_EQ(run.err.str(),
                    "mergeloom: out/SALES.WP: " + note + "; with --strict nothing is written\n");
          EXPECT_EQ(run.storage.file("out/SALES.WP"), kOldMerge);
        } else {
          EXPECT_EQ(run.status, kExitCompleted);
          EXPECT_EQ(run.err.str(), "mergeloom: out/SALES.WP: warning: " + note + "\n");
          EXPECT_NE(run.out.str().find("1 with warnings"), std::string::npos);
          EXPECT_NE(run.storage.file("out/SALES.WP"), kOldMerge);
        }
        EXPECT_EQ(run.temporaries(), 0);
      }
    }
  }
  OutputRun fresh;  // a new file is the user's own: nothing to keep
  fresh.storage.refuse_owner(dostools::OwnerKept::kNeither);
  fresh.run(Existing::kRefuse);
  EXPECT_EQ(fresh.status, kExitCompleted);
  EXPECT_EQ(fresh.err.str(), "");
}

// The old file written in place by another program at any point between its opening and the
// commit (its name still its own) is left with that edit, and the database fails.
TEST(BatchOutput, AnOldFileChangedInPlaceDuringTheRunIsLeftAsItIs) {
  struct ChangeCase {
    Call before;
    std::uint64_t nth;
  };
  for (Format format : {Format::kMergeFile, Format::kCsv}) {
    for (Existing existing : {Existing::kAppend, Existing::kReplace}) {
      for (const ChangeCase& c : {ChangeCase{Call::kWriteAt, 1}, ChangeCase{Call::kKeepMode, 1},
                                  ChangeCase{Call::kFactsAt, 2}}) {
        OutputRun run;
        const std::string old = format == Format::kCsv ? kOldCsv : kOldMerge;
        run.storage.put_file(output_of(format), old);
        run.storage.before_call(c.before, c.nth,
                                [&] { run.storage.change_in_place(output_of(format), 0, "E"); });
        run.run(existing, format);
        SCOPED_TRACE(static_cast<int>(c.before));
        EXPECT_EQ(run.status, kExitFailed);
        EXPECT_EQ(run.err.str(), "mergeloom: " + output_of(format) +
                                     ": changed during the run; nothing is added\n");
        EXPECT_EQ(run.storage.file(output_of(format)), "E" + old.substr(1));
        EXPECT_EQ(run.temporaries(), 0);
      }
    }
  }
}

// However long the database's name, its temporary file's name fits the file system (255 bytes
// a name); the output is written under its own name.
TEST(BatchOutput, LongNamesHaveTemporaryNamesThatFit) {
  for (Format format : {Format::kMergeFile, Format::kCsv}) {
    for (const std::size_t length : {224u, 225u, 240u, 251u}) {
      const std::string name(length, 'N');
      OutputRun run;
      run.storage.use_named_temporaries(true);
      run.storage.put_file("data/" + name + ".HDR", kSampleHeader);
      run.storage.put_file("data/" + name + ".DTA", kSampleData);
      BatchRequest request;
      request.databases = {"data/" + name};
      request.output_dir = "out";
      request.format = format;
      run.status = run_batch(run.storage, run.storage, request, run.out, run.err);
      SCOPED_TRACE(std::to_string(length));
      EXPECT_EQ(run.status, kExitCompleted) << run.err.str();
      EXPECT_TRUE(run.storage.has_file("out/" + name + (format == Format::kCsv ? ".csv" : ".WP")));
      EXPECT_EQ(run.temporaries(), 0);
    }
  }
}

// The lock is held from the output's opening to its commit, and let go after.
TEST(BatchOutput, TheLockIsHeldFromTheOpeningToTheCommit) {
  OutputRun run;
  bool at_first_write = false;
  bool at_commit = false;
  run.storage.before_call(Call::kWriteAt, 1, [&] { at_first_write = run.storage.locked("out"); });
  run.storage.before_call(Call::kRename, 1, [&] { at_commit = run.storage.locked("out"); });
  run.run(Existing::kRefuse);
  EXPECT_EQ(run.status, kExitCompleted) << run.err.str();
  EXPECT_TRUE(at_first_write);
  EXPECT_TRUE(at_commit);
  EXPECT_FALSE(run.storage.locked("out"));
}

// A name that appears during the run is not overwritten: the commit of a new output refuses it.
TEST(BatchOutput, ANameThatAppearsBeforeTheCommitIsKept) {
  for (Format format : {Format::kMergeFile, Format::kCsv}) {
    OutputRun run;
    run.storage.before_call(Call::kRename, 1,
                            [&] { run.storage.put_file(output_of(format), "theirs"); });
    run.run(Existing::kRefuse, format);
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_EQ(run.err.str(), "mergeloom: " + output_of(format) + ": " + kExists + "\n");
    EXPECT_EQ(run.storage.file(output_of(format)), "theirs");
    EXPECT_EQ(run.temporaries(), 0);
  }
}

// An append whose target is removed or replaced during the run fails and leaves the name as it
// is then: the records are not reported as added to a file nobody sees.
TEST(BatchOutput, AnAppendWhoseTargetGoesDuringTheRunFails) {
  const std::string kChanged =
      "was removed or replaced by another program during the run; nothing is added";
  for (Format format : {Format::kMergeFile, Format::kCsv}) {
    for (bool removed : {true, false}) {
      OutputRun run;
      const std::string old = format == Format::kCsv ? kOldCsv : kOldMerge;
      run.storage.put_file(output_of(format), old);
      run.storage.before_call(Call::kWriteAt, 1, [&] {
        if (removed) {
          run.storage.remove_file(output_of(format));
        } else {
          run.storage.put_file(output_of(format), "new one");
        }
      });
      run.run(Existing::kAppend, format);
      EXPECT_EQ(run.status, kExitFailed);
      EXPECT_EQ(run.err.str(), "mergeloom: " + output_of(format) + ": " + kChanged + "\n");
      EXPECT_EQ(run.storage.has_file(output_of(format)), !removed);
      if (!removed) {
        EXPECT_EQ(run.storage.file(output_of(format)), "new one");
      }
      EXPECT_EQ(run.temporaries(), 0);
    }
  }
}

// A CSV append adds rows under the same first row only.
TEST(BatchOutput, ACsvAppendUnderOtherFieldsIsRefusedNamingBoth) {
  OutputRun run;
  const std::string old = "NAME,TOWN\r\nOLD,ONE\r\n";
  run.storage.put_file("out/SALES.csv", old);
  run.run(Existing::kAppend, Format::kCsv);
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_EQ(run.err.str(),
            "mergeloom: out/SALES.csv: its first row names the fields NAME,TOWN, this "
            "database's are NAME,CITY; nothing is added\n");
  EXPECT_EQ(run.storage.file("out/SALES.csv"), old);
}

// The temporary file is private while it is written; the committed output has the old file's
// mode, or a new file's.
TEST(BatchOutput, TheTemporaryFileIsPrivateAndTheOutputTakesTheOldMode) {
  struct ModeCase {
    Existing existing;
    int old_mode;  // -1: no old file
    int mode;
  };
  for (const ModeCase& c :
       {ModeCase{Existing::kRefuse, -1, 0644}, ModeCase{Existing::kReplace, 0600, 0600},
        ModeCase{Existing::kAppend, 0640, 0640}}) {
    OutputRun run;
    run.storage.use_named_temporaries(true);
    if (c.old_mode >= 0) {
      run.storage.put_file("out/SALES.WP", kOldMerge);
      run.storage.set_mode("out/SALES.WP", c.old_mode);
    }
    int mode_while_written = -1;
    run.storage.before_call(Call::kWriteAt, 1, [&] {
      for (const std::string& path : run.storage.file_paths()) {
        if (is_temporary_name(path.substr(path.rfind('/') + 1))) {
          mode_while_written = run.storage.mode(path);
        }
      }
    });
    run.run(c.existing);
    EXPECT_EQ(run.status, kExitCompleted) << run.err.str();
    EXPECT_EQ(mode_while_written, 0600);
    EXPECT_EQ(run.storage.mode("out/SALES.WP"), c.mode);
  }
}

// Each commit is followed by a sync of the directory that names the output; a failed sync is
// said, with the output in place.
TEST(BatchOutput, EachCommitSyncsTheDirectory) {
  OutputRun run;
  run.run(Existing::kRefuse);
  EXPECT_EQ(run.storage.directory_syncs("out"), 1);
  run.run(Existing::kAppend);
  EXPECT_EQ(run.storage.directory_syncs("out"), 2);

  OutputRun failing;
  failing.storage.fail_next(Call::kSync, EIO, 1);  // the file's sync passes, the directory's not
  failing.run(Existing::kRefuse);
  EXPECT_EQ(failing.status, kExitFailed);
  EXPECT_EQ(failing.err.str(),
            "mergeloom: out/SALES.WP: is written, but its directory could not be synced: "
            "Input/output error (error 72); a power failure may still lose it\n");
  EXPECT_EQ(failing.storage.file("out/SALES.WP"), kSampleMerge);
}

// Temporary files that runs cut short left behind go when a later run holds the lock, however
// many there are; other hidden files stay.
TEST(BatchOutput, LeftOverTemporaryFilesAreRemovedByTheNextRun) {
  OutputRun run;
  run.storage.use_named_temporaries(true);
  for (std::uint64_t n = 0; n < 150; ++n) {
    run.storage.put_file("out/" + temporary_name("SALES.WP", n * 7919), "left over");
  }
  run.storage.put_file("out/.SALES.WP.mergeloom-keep", "not ours");
  run.run(Existing::kRefuse);
  EXPECT_EQ(run.status, kExitCompleted) << run.err.str();
  EXPECT_EQ(run.temporaries(), 0);
  EXPECT_TRUE(run.storage.has_file("out/.SALES.WP.mergeloom-keep"));
  EXPECT_EQ(run.storage.file("out/SALES.WP"), kSampleMerge);
}

// A failure after the temporary file was named (its close) removes it again.
TEST(BatchOutput, AFailedCloseRemovesTheNamedTemporaryFile) {
  OutputRun run;
  run.storage.fail_next(Call::kClose, EIO, 1);  // after the header's close
  run.run(Existing::kRefuse);
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_EQ(run.err.str(), "mergeloom: out/SALES.WP: Input/output error (error 72)\n");
  EXPECT_EQ(run.temporaries(), 0);
  EXPECT_FALSE(run.storage.has_file("out/SALES.WP"));
}

// The bytes go to the file created, whatever happens to its name: a file put at the temporary
// name during the run gets none of them and is not committed.
TEST(BatchOutput, ATemporaryNameTakenDuringTheRunCommitsNothing) {
  OutputRun run;
  run.storage.use_named_temporaries(true);
  std::string planted;
  run.storage.before_call(Call::kWriteAt, 1, [&] {
    for (const std::string& path : run.storage.file_paths()) {
      if (is_temporary_name(path.substr(path.rfind('/') + 1))) planted = path;
    }
    run.storage.put_file(planted, "planted");
  });
  run.run(Existing::kRefuse);
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_EQ(run.err.str(),
            "mergeloom: out/SALES.WP: its temporary file was replaced by another program during "
            "the run; nothing is written\n");
  EXPECT_FALSE(run.storage.has_file("out/SALES.WP"));
  EXPECT_EQ(run.storage.file(planted), "planted");
}

// A fault at any call of the run (each failed sync forgetting what it was to bring to the disk),
// or a disk that fills up at any byte: the output is the old file (or none) with nothing left of
// the new one, or, once committed, the whole new one, on the disk as well; the status says which.
struct FaultRun {
  Format format;
  Existing existing;
  bool named_temporaries;
};
std::string name_of(const FaultRun& c) {
  std::string name = c.format == Format::kCsv ? "Csv" : "MergeFile";
  name += c.existing == Existing::kRefuse    ? "New"
          : c.existing == Existing::kReplace ? "Replaced"
                                             : "Appended";
  return name + (c.named_temporaries ? "Named" : "Unnamed");
}
void PrintTo(const FaultRun& c, std::ostream* os) {
  *os << name_of(c);
}
class BatchFaults : public testing::TestWithParam<FaultRun> {
 protected:
  void SetUp() override {
    old_ = GetParam().format == Format::kCsv ? kOldCsv : kOldMerge;
    OutputRun clean;
    prepare(clean);
    clean.run(GetParam().existing, GetParam().format);
    ASSERT_EQ(clean.status, kExitCompleted) << clean.err.str();
    new_ = clean.storage.file(output_of(GetParam().format));
    calls_ = clean.storage.calls();
  }
  void prepare(OutputRun& run) const {
    run.storage.use_named_temporaries(GetParam().named_temporaries);
    if (GetParam().existing != Existing::kRefuse)
      run.storage.put_file(output_of(GetParam().format), old_);
  }
  void expect_old_or_new(OutputRun& run) const {
    const std::string path = output_of(GetParam().format);
    const std::string before = GetParam().existing == Existing::kRefuse ? "" : old_;
    const std::string now = run.storage.file(path);
    EXPECT_TRUE(now == before || now == new_) << now;
    EXPECT_EQ(run.storage.on_disk(path), now) << "the disk holds what the name shows";
    if (run.status == kExitCompleted) {
      EXPECT_EQ(now, new_);
    }
    if (now != new_) {
      EXPECT_EQ(run.status, kExitFailed);
      EXPECT_NE(run.err.str(), "") << "every failure is told";
    }
    EXPECT_EQ(run.temporaries(), 0);
    EXPECT_EQ(run.storage.open_handles(), 0);
  }
  std::string old_;
  std::string new_;
  std::uint64_t calls_ = 0;
};

TEST_P(BatchFaults, AFaultAtAnyCallLeavesTheOldOutputOrTheWholeNewOne) {
  for (std::uint64_t n = 1; n <= calls_; ++n) {
    OutputRun run;
    prepare(run);
    run.storage.fail_call(run.storage.calls() + n, n % 2 == 0 ? EIO : ENOSPC);
    run.run(GetParam().existing, GetParam().format);
    SCOPED_TRACE("fault at call " + std::to_string(n));
    expect_old_or_new(run);
  }
}

TEST_P(BatchFaults, AFullDiskAtAnyByteLeavesTheOldOutputOrTheWholeNewOne) {
  for (std::uint64_t room = 0; room <= 2 * new_.size(); ++room) {
    OutputRun run;
    prepare(run);
    run.storage.limit_disk(run.storage.bytes_stored() + room);
    run.run(GetParam().existing, GetParam().format);
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    expect_old_or_new(run);
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, BatchFaults,
                         testing::Values(FaultRun{Format::kMergeFile, Existing::kRefuse, false},
                                         FaultRun{Format::kMergeFile, Existing::kReplace, true},
                                         FaultRun{Format::kMergeFile, Existing::kAppend, false},
                                         FaultRun{Format::kCsv, Existing::kReplace, false},
                                         FaultRun{Format::kCsv, Existing::kAppend, true}),
                         [](const testing::TestParamInfo<FaultRun>& info) {
                           return name_of(info.param);
                         });

TEST(TemporaryNames, AreKnownByTheirShape) {
  EXPECT_TRUE(is_temporary_name(temporary_name("SALES.WP", 0x0123456789abcdefULL)));
  EXPECT_EQ(temporary_name("A.csv", 0xfULL), ".A.csv.mergeloom-000000000000000f");
  for (const char* other :
       {"SALES.WP", ".SALES.WP.mergeloom-0123", ".mergeloom-0123456789abcdef",
        "SALES.WP.mergeloom-0123456789abcdef", ".SALES.WP.mergeloom-0123456789ABCDEF"}) {
    EXPECT_FALSE(is_temporary_name(other)) << other;
  }
}

}  // namespace
}  // namespace mergeloom
