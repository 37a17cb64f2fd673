/*
 * Drives run_batch against a FakeStorage and string streams, then compares the exit status, the
 * text on both streams, the files left behind and the open handles with exact expectations. Most
 * tests are tables: a case arranges the storage and arms a fault, a parameterised body runs the
 * request, and the case's label becomes the test's name. BatchRun ties storage, streams and status
 * together, so it has to be arranged before its run and read after it. Later tests step into a
 * running conversion through before_call, to interrupt it or change its data. Others compare the
 * batch with the dialog's converter, or send the output to a stream that fills up.
 */
#include "batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "exit_status.h"
#include "fake_run.h"
#include "fake_storage.h"

namespace mergeloom {
namespace {

using Call = FakeStorage::Call;
using Existing = BatchRequest::Existing;
using Format = BatchRequest::Format;

// Expected merge files go through new_merge_file, so the cases state the records alone and need
// not spell out what surrounds them.
const std::string kSampleMerge = new_merge_file(kSampleRecords);
const std::string kOldMerge = new_merge_file("OLD\x12\n\x05\n");
// Stands for a file that does not exist, both as what BatchRun::file returns and as what a case
// expects. One map of paths to bytes can thus ask for contents and for absence alike.
constexpr char kAbsent[] = "<absent>";
// The third record fixes two rules: leading blanks of a value stay, as in "  LEE", and a field
// without text keeps its key with an empty string instead of being left out.
const std::string kSampleJsonLines =
    "{\"NAME\":\"SMITH\",\"CITY\":\"BOSTON\"}\n{\"NAME\":\"JONES\",\"CITY\":\"NEW YORK\"}\n"
    "{\"NAME\":\"  LEE\",\"CITY\":\"\"}\n";
const std::string kOldJsonLines = "{\"NAME\":\"OLD\",\"CITY\":\"ONE\"}\n";

// The output of SALES in each format, and an older one there to be appended to.
std::string output_name(Format format) {
  // There is no default label, so a compiler can warn when a new format has no case here; the
  // merge file leaves the switch and takes the return below, which gives every path a value.
  switch (format) {
    case Format::kCsv:
      return "SALES.csv";
    case Format::kJsonLines:
      return "SALES.jsonl";
    case Format::kMergeFile:
      break;
  }
  return "SALES.WP";
}
// Forms part of a test's name, where GoogleTest accepts nothing but ASCII letters, digits and
// underscores; hence no dots or blanks, unlike output_name.
std::string format_name(Format format) {
  switch (format) {
    case Format::kCsv:
      return "Csv";
    case Format::kJsonLines:
      return "JsonLines";
    case Format::kMergeFile:
      break;
  }
  return "MergeFile";
}

// One storage with the two streams and the status of its last run. The same storage serves as
// source and destination, so inputs and outputs appear in one listing. A second run() adds to out
// and err rather than starting them anew, while status is overwritten.
struct BatchRun {
  FakeStorage storage;
  std::ostringstream out;
  std::ostringstream err;
  int status = -1;

  // The directory is there even when no database is put into it, which lets a case ask for an
  // existing but empty "data/".
  BatchRun() { storage.add_directory("data"); }
  // Takes the path without extension and puts both files of a database there, with upper-case
  // extensions. Cases about lower-case names or a header without its data put the files one by one
  // instead.
  void database(const std::string& path, const std::string& header = kSampleHeader,
                const std::string& data = kSampleData) {
    storage.put_file(path + ".HDR", header);
    storage.put_file(path + ".DTA", data);
  }
  BatchRun& run(BatchRequest request) {
    status = run_batch(storage, storage, request, out, err);
    return *this;
  }
  // Looks before it reads, so a missing file turns into kAbsent and a failed comparison shows that
  // marker against the expected bytes.
  std::string file(const std::string& path) const {
    return storage.has_file(path) ? storage.file(path) : kAbsent;
  }
};

// Sets what most cases vary and leaves the remaining members at their defaults: current directory,
// not quiet, not strict, output to files. A case that needs another value changes the returned
// request.
BatchRequest request_for(std::vector<std::string> databases, Existing existing = Existing::kRefuse,
                         Format format = Format::kMergeFile) {
  BatchRequest request;
  request.databases = std::move(databases);
  request.existing = existing;
  request.format = format;
  return request;
}

// The arrangement is a function because the storage does not exist yet when the table is built;
// the test body makes a new BatchRun and hands it over. `err` is the whole of standard error,
// while `out` is standard output with the summary line taken off.
struct BatchCase {
  std::string label;
  std::function<void(BatchRun&)> arrange;
  BatchRequest request;
  int status;
  std::map<std::string, std::string> files;  // what must stand on the disk afterwards
  std::string out;
  std::string err;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BatchCase. Without it a failure would print the case as raw bytes.
void PrintTo(const BatchCase& c, std::ostream* os) {
  *os << c.label;
}

// Standard output without its last line, the summary, which every run that gets to its
// databases ends with unless quiet (its counts are tested on their own).
std::string without_summary(const std::string& out, const BatchRequest& request) {
  // A text that does not end like a summary comes back whole, so an unexpected last line still
  // shows up in the comparison.
  if (request.quiet || !out.ends_with(" with warnings\n")) return out;
  // The search starts at size - 2 to step over the newline that ends the summary itself. With
  // "a\n1 converted, 0 failed, 0 with warnings\n" it finds the newline after "a" and keeps "a\n";
  // when the summary is the only line it finds none and the result is empty.
  const std::size_t start = out.rfind('\n', out.size() - 2);
  return out.substr(0, start == std::string::npos ? 0 : start + 1);
}

class BatchRuns : public testing::TestWithParam<BatchCase> {};

// Besides the files named, nothing else is left: no temporary file, no second output.
TEST_P(BatchRuns, ConvertOrFailEachDatabase) {
  const BatchCase& c = GetParam();
  BatchRun run;
  c.arrange(run);
  // Taken after the arrangement and before the run, so it includes old outputs such as sales.wp.
  // Whatever the run adds beyond this list and the case's files makes the last comparison of paths
  // fail.
  const std::vector<std::string> inputs = run.storage.file_paths();
  run.run(c.request);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(without_summary(run.out.str(), c.request), c.out);
  EXPECT_EQ(run.err.str(), c.err);
  std::vector<std::string> expected_paths = inputs;
  for (const auto& [path, bytes] : c.files) {
    EXPECT_EQ(run.file(path), bytes) << path;
    // The storage lists a file of the current directory with "./" in front, while the cases write
    // the bare name: "SALES.WP" is looked for as "./SALES.WP", "out/SALES.WP" as it stands.
    const std::string listed = path.find('/') == std::string::npos ? "./" + path : path;
    // An output that was there before the run is already among the inputs and must not be listed
    // twice, and a kAbsent entry must not be listed at all.
    if (bytes != kAbsent && !std::count(inputs.begin(), inputs.end(), listed)) {
      expected_paths.push_back(listed);
    }
  }
  // The vectors are compared position by position, and file_paths() is expected to give its paths
  // in ascending order.
  std::sort(expected_paths.begin(), expected_paths.end());
  EXPECT_EQ(run.storage.file_paths(), expected_paths);
  // Holds for the failing cases as well: every early way out of a conversion has to close what it
  // opened.
  EXPECT_EQ(run.storage.open_handles(), 0);
}

const std::string kConverted = "data/SALES.HDR: 3 records of 2 fields into SALES.WP\n";

INSTANTIATE_TEST_SUITE_P(
    Batch, BatchRuns,
    testing::Values(
        BatchCase{"PathWithoutExtension",
                  [](BatchRun& r) { r.database("data/SALES"); },
                  request_for({"data/SALES"}),
                  kExitCompleted,
                  {{"SALES.WP", kSampleMerge}},
                  kConverted,
                  ""},
        BatchCase{"PathWithExtension",
                  [](BatchRun& r) { r.database("data/SALES"); },
                  request_for({"data/SALES.HDR"}),
                  kExitCompleted,
                  {{"SALES.WP", kSampleMerge}},
                  kConverted,
                  ""},
        BatchCase{"LowerCaseNamesOnDisk",
                  [](BatchRun& r) {
                    // The output takes its base name from the header as it is spelled on the disk,
                    // but its extension stays upper case: sales.hdr becomes sales.WP.
                    r.storage.put_file("data/sales.hdr", kSampleHeader);
                    r.storage.put_file("data/sales.dta", kSampleData);
                  },
                  request_for({"data/sales.hdr"}),
                  kExitCompleted,
                  {{"sales.WP", kSampleMerge}},
                  "data/sales.hdr: 3 records of 2 fields into sales.WP\n",
                  ""},
        BatchCase{"SeveralWithOneMissing",
                  [](BatchRun& r) {
                    // The two bad databases stand between two good ones, so OTHER shows that a
                    // failure does not end the run, though the status is still that of a failure.
                    // MISSING lacks both files and is reported by its .HDR; NODATA has a header,
                    // so its message names the .DTA.
                    r.database("data/SALES");
                    r.database("OTHER");
                    r.storage.put_file("data/NODATA.HDR", kSampleHeader);
                  },
                  request_for({"data/SALES", "data/MISSING", "data/NODATA", "OTHER.HDR"}),
                  kExitFailed,
                  {{"SALES.WP", kSampleMerge},
                   {"OTHER.WP", kSampleMerge},
                   {"MISSING.WP", kAbsent},
                   {"NODATA.WP", kAbsent}},
                  kConverted + "OTHER.HDR: 3 records of 2 fields into OTHER.WP\n",
                  "mergeloom: data/MISSING.HDR: No such file or directory (error 53)\n"
                  "mergeloom: data/NODATA.DTA: No such file or directory (error 53)\n"},
        BatchCase{"AnExistingOutputIsRefused",
                  [](BatchRun& r) {
                    // The old output is sales.wp while the conversion would name SALES.WP. It
                    // still counts as existing, since names are matched without regard to case,
                    // and the message gives the name found on the disk.
                    r.database("data/SALES");
                    r.storage.put_file("sales.wp", kOldMerge);
                  },
                  request_for({"data/SALES"}),
                  kExitFailed,
                  {{"sales.wp", kOldMerge}},
                  "",
                  "mergeloom: sales.wp: exists; give --append to add to it or --replace to write "
                  "it anew\n"},
        BatchCase{"ReplaceWritesItAnew",
                  [](BatchRun& r) {
                    // Replacing keeps the spelling of the file that is there. The list of paths
                    // would show a SALES.WP written beside sales.wp.
                    r.database("data/SALES");
                    r.storage.put_file("sales.wp", kOldMerge);
                  },
                  request_for({"data/SALES"}, Existing::kReplace),
                  kExitCompleted,
                  {{"sales.wp", kSampleMerge}},
                  "data/SALES.HDR: 3 records of 2 fields into sales.wp\n",
                  ""},
        BatchCase{"AppendStartsAtTheOldEndMark",
                  [](BatchRun& r) {
                    // The expected file equals one written in a single go from the old record and
                    // the new ones, so nothing of the old end mark or of what followed it may
                    // remain between them.
                    r.database("data/SALES");
                    r.storage.put_file("SALES.WP", kOldMerge);
                  },
                  request_for({"data/SALES"}, Existing::kAppend),
                  kExitCompleted,
                  {{"SALES.WP", new_merge_file("OLD\x12\n\x05\n" + kSampleRecords)}},
                  kConverted,
                  ""},
        BatchCase{"AHeaderWithoutItsLastLength",
                  [](BatchRun& r) { r.database("data/SALES", "NAME\r\n10\r\nCITY\r\n"); },
                  request_for({"data/SALES"}),
                  kExitFailed,
                  {{"SALES.WP", kAbsent}},
                  "",
                  "mergeloom: data/SALES.HDR: Input past end (error 62): the name \"CITY\" has no "
                  "length after it\n"},
        BatchCase{"AHeaderWithUnixLineEnds",
                  [](BatchRun& r) { r.database("data/SALES", "NAME\n10\n"); },
                  request_for({"data/SALES"}),
                  kExitFailed,
                  {{"SALES.WP", kAbsent}},
                  "",
                  "mergeloom: data/SALES.HDR: Input past end (error 62): the name "
                  "\"NAME\\01210\\012\" has no length after it; its line ends are LF alone, not "
                  "CR LF\n"},
        BatchCase{"ANameOverEightCharacters",
                  [](BatchRun& r) { r.database("data/ABCDEFGHI.more"); },
                  request_for({"data/ABCDEFGHI.more.HDR"}),
                  kExitCompleted,
                  {{"ABCDEFGHI.more.WP", kSampleMerge}},
                  "data/ABCDEFGHI.more.HDR: 3 records of 2 fields into ABCDEFGHI.more.WP\n",
                  ""},
        BatchCase{"ANameNoDosNameCouldBe",
                  [](BatchRun& r) { r.database("data/A*B"); },
                  request_for({"data/A*B", "data/NONE"}),
                  kExitFailed,
                  {{"A*B.WP", kSampleMerge}},
                  "data/A*B.HDR: 3 records of 2 fields into A*B.WP\n",
                  "mergeloom: data/NONE.HDR: No such file or directory (error 53)\n"},
        BatchCase{"AnEmptyHeaderHasNoFields",
                  [](BatchRun& r) { r.database("data/SALES", "", "ab\r\ncd\r\n"); },
                  request_for({"data/SALES"}),
                  kExitFailed,
                  {{"SALES.WP", kAbsent}},
                  "",
                  "mergeloom: data/SALES.HDR: has no fields\n"},
        BatchCase{"AHeaderOfOnlyCtrlZHasNoFieldsEvenWithoutStrict",
                  [](BatchRun& r) {
                    // The byte 0x1A is the DOS end-of-file mark, so a header of this one byte
                    // counts as empty and fails as an empty one does. The second database shows
                    // that the run goes on after it.
                    r.database("data/SALES", "\x1a", "ab\r\ncd\r\n");
                    r.database("data/OK");
                  },
                  request_for({"data/SALES", "data/OK"}),
                  kExitFailed,
                  {{"SALES.WP", kAbsent}, {"OK.WP", kSampleMerge}},
                  "data/OK.HDR: 3 records of 2 fields into OK.WP\n",
                  "mergeloom: data/SALES.HDR: has no fields\n"},
        BatchCase{"ADirectoryThatCannotBeListedSaysWhy",
                  [](BatchRun& r) {
                    // The directory does hold a database, so the message must come from the failed
                    // listing and not be confused with that of a directory without any .HDR file.
                    r.database("data/SALES");
                    r.storage.fail_next(Call::kListDirectory, EMFILE);
                  },
                  request_for({"data"}),
                  kExitFailed,
                  {{"SALES.WP", kAbsent}},
                  "",
                  "mergeloom: data/: Too many open files; its databases cannot be listed\n"},
        BatchCase{"ADirectoryWithoutDatabases",
                  [](BatchRun&) {},
                  request_for({"data/"}),
                  kExitFailed,
                  {},
                  "",
                  "mergeloom: data/: no database (no .HDR file) in this directory\n"},
        BatchCase{"AMissingDirectory",
                  [](BatchRun&) {},
                  request_for({"nodir/SALES"}),
                  kExitFailed,
                  {},
                  "",
                  "mergeloom: nodir/SALES.HDR: No such file or directory (error 71): its directory "
                  "cannot be found\n"},
        BatchCase{"IntoAnOutputDirectoryQuietly",
                  [](BatchRun& r) {
                    // The output directory is made here because the conversion does not create it.
                    // It is given as "out/" to check that the slash is not doubled in
                    // out/SALES.WP.
                    r.database("data/SALES");
                    r.storage.add_directory("out");
                  },
                  [] {
                    // The table needs an expression, so a lambda called on the spot builds a
                    // request with members that request_for does not take.
                    BatchRequest request = request_for({"data/SALES"});
                    request.output_dir = "out/";
                    request.quiet = true;
                    return request;
                  }(),
                  kExitCompleted,
                  {{"out/SALES.WP", kSampleMerge}},
                  "",
                  ""},
        BatchCase{"AnOutputDirectoryThatIsNotThere",
                  [](BatchRun& r) { r.database("data/SALES"); },
                  [] {
                    BatchRequest request = request_for({"data/SALES"});
                    request.output_dir = "nowhere";
                    return request;
                  }(),
                  kExitFailed,
                  {},
                  "",
                  "mergeloom: nowhere: no such directory for the output (make it with: mkdir -p "
                  "nowhere)\n"},
        BatchCase{"AMissingOutputDirectoryIsQuotedForTheShell",
                  [](BatchRun& r) { r.database("data/SALES"); },
                  [] {
                    // The suggested command has to survive a shell. The apostrophe closes the
                    // quoted part, is written as \' and the quotes open again, giving 'it'\''s
                    // here'; a plain name like "nowhere" in the case before gets no quotes.
                    BatchRequest request = request_for({"data/SALES"});
                    request.output_dir = "it's here";
                    return request;
                  }(),
                  kExitFailed,
                  {},
                  "",
                  "mergeloom: it's here: no such directory for the output (make it with: mkdir -p "
                  "'it'\\''s here')\n"},
        BatchCase{"ADiskFullLeavesNoPartialFile",
                  [](BatchRun& r) {
                    // The limit is worked out from what is stored, so it has to come after the
                    // database: the inputs then fit and 64 bytes remain for the output, too few
                    // for the three records.
                    r.database("data/SALES");
                    r.storage.limit_disk(r.storage.bytes_stored() + 64);
                  },
                  request_for({"data/SALES"}),
                  kExitFailed,
                  {{"SALES.WP", kAbsent}},
                  "",
                  "mergeloom: SALES.WP: No space left on device (error 61)\n"},
        BatchCase{"AReadOnlyDirectory",
                  [](BatchRun& r) {
                    // Reading still works on a read-only storage, so the failure falls on the
                    // output and names SALES.WP, not the database.
                    r.database("data/SALES");
                    r.storage.set_read_only(true);
                  },
                  request_for({"data/SALES"}),
                  kExitFailed,
                  {{"SALES.WP", kAbsent}},
                  "",
                  "mergeloom: SALES.WP: Read-only file system (error 70)\n"},
        BatchCase{"ADiskFullAtAReplaceKeepsTheOldFile",
                  [](BatchRun& r) {
                    // The old output has to be stored before the limit is set, or its bytes would
                    // use up the room. The old file must survive whole, so it may not be given up
                    // before the new one is complete.
                    r.database("data/SALES");
                    r.storage.put_file("SALES.WP", kOldMerge);
                    r.storage.limit_disk(r.storage.bytes_stored() + 64);
                  },
                  request_for({"data/SALES"}, Existing::kReplace),
                  kExitFailed,
                  {{"SALES.WP", kOldMerge}},
                  "",
                  "mergeloom: SALES.WP: No space left on device (error 61)\n"},
        BatchCase{"AFailedRenameKeepsTheOldFile",
                  [](BatchRun& r) {
                    // The rename is the last step that puts the finished file in the old one's
                    // place. When it fails, the old bytes must still be under the name, and the
                    // list of paths checks that the new file is gone too.
                    r.database("data/SALES");
                    r.storage.put_file("SALES.WP", kOldMerge);
                    r.storage.fail_next(Call::kRename, EIO);
                  },
                  request_for({"data/SALES"}, Existing::kReplace),
                  kExitFailed,
                  {{"SALES.WP", kOldMerge}},
                  "",
                  "mergeloom: SALES.WP: Input/output error (error 72)\n"},
        BatchCase{"AFailedCloseOfTheNewFileLeavesNothing",
                  [](BatchRun& r) {
                    // A host may report a lost write no earlier than at the close, so a failure
                    // there has to count as a failed output, and the file must not be left behind
                    // as if it were complete.
                    r.database("data/SALES");
                    r.storage.fail_next(Call::kClose, EIO, 1);  // after the header's close
                  },
                  request_for({"data/SALES"}),
                  kExitFailed,
                  {{"SALES.WP", kAbsent}},
                  "",
                  "mergeloom: SALES.WP: Input/output error (error 72)\n"},
        BatchCase{"ACsvWhoseSyncFailsLeavesNothing",
                  [](BatchRun& r) {
                    // A sync that fails means the bytes may not have reached the disk, so the CSV
                    // must not appear under its name even though its writes went through.
                    r.database("data/SALES");
                    r.storage.fail_next(Call::kSync, EIO);
                  },
                  request_for({"data/SALES"}, Existing::kRefuse, Format::kCsv),
                  kExitFailed,
                  {{"SALES.csv", kAbsent}},
                  "",
                  "mergeloom: SALES.csv: Input/output error (error 72)\n"},
        BatchCase{"AReadOnlyAppendTargetIsUntouched",
                  [](BatchRun& r) {
                    r.database("data/SALES");
                    r.storage.put_file("SALES.WP", kOldMerge);
                    r.storage.set_read_only(true);
                  },
                  request_for({"data/SALES"}, Existing::kAppend),
                  kExitFailed,
                  {{"SALES.WP", kOldMerge}},
                  "",
                  "mergeloom: SALES.WP: Read-only file system (error 70)\n"},
        BatchCase{"AFailedReadOfTheDataGivesTheHostsCause",
                  [](BatchRun& r) {
                    // Records are 26 bytes long, so offset 30 lies in the second one, which covers
                    // bytes 26 to 51. The first record is intact, yet no output with it alone may
                    // appear.
                    r.database("data/SALES");
                    r.storage.fail_reads_at("data/SALES.DTA", 30, EIO);
                  },
                  request_for({"data/SALES"}),
                  kExitFailed,
                  {{"SALES.WP", kAbsent}},
                  "",
                  "mergeloom: data/SALES.DTA: Input/output error (error 72)\n"},
        BatchCase{"ARefusedOutputGivesTheHostsCause",
                  [](BatchRun& r) {
                    // The call that fails makes a temporary file, but the message names the output
                    // the user knows. EACCES and the read-only storage above share error 70; the
                    // host's text in front tells them apart.
                    r.database("data/SALES");
                    r.storage.fail_next(Call::kCreateTemporary, EACCES);
                  },
                  request_for({"data/SALES"}),
                  kExitFailed,
                  {{"SALES.WP", kAbsent}},
                  "",
                  "mergeloom: SALES.WP: Permission denied (error 70)\n"}),
    [](const auto& info) { return info.param.label; });

const std::string kJsonLinesConverted = "data/SALES.HDR: 3 records of 2 fields into SALES.jsonl\n";

INSTANTIATE_TEST_SUITE_P(
    JsonLines, BatchRuns,
    testing::Values(
        BatchCase{"JsonLinesNew",
                  [](BatchRun& r) { r.database("data/SALES"); },
                  request_for({"data/SALES"}, Existing::kRefuse, Format::kJsonLines),
                  kExitCompleted,
                  {{"SALES.jsonl", kSampleJsonLines}},
                  kJsonLinesConverted,
                  ""},
        BatchCase{"JsonLinesReplaced",
                  [](BatchRun& r) {
                    // The old content is an array, which an append would refuse. Replacing does
                    // not depend on what the old file holds.
                    r.database("data/SALES");
                    r.storage.put_file("SALES.jsonl", "[1]\n");
                  },
                  request_for({"data/SALES"}, Existing::kReplace, Format::kJsonLines),
                  kExitCompleted,
                  {{"SALES.jsonl", kSampleJsonLines}},
                  kJsonLinesConverted,
                  ""},
        BatchCase{"JsonLinesAppendedUnderTheSameKeys",
                  [](BatchRun& r) {
                    // The old line has blanks between its tokens, values that are no strings and
                    // no newline at its end. An append compares the keys alone, and it ends the
                    // old line first, so that two objects never share one.
                    r.database("data/SALES");
                    r.storage.put_file("SALES.jsonl", "{ \"NAME\": 1, \"CITY\": [\"x\"] }");
                  },
                  request_for({"data/SALES"}, Existing::kAppend, Format::kJsonLines),
                  kExitCompleted,
                  {{"SALES.jsonl", "{ \"NAME\": 1, \"CITY\": [\"x\"] }\n" + kSampleJsonLines}},
                  kJsonLinesConverted,
                  ""},
        BatchCase{"JsonLinesAppendUnderOtherKeysIsRefused",
                  [](BatchRun& r) {
                    // The same two keys in the other order are refused: the comparison goes by
                    // position, not by the set of names.
                    r.database("data/SALES");
                    r.storage.put_file("SALES.jsonl", "{\"CITY\":\"\",\"NAME\":\"\"}\n");
                  },
                  request_for({"data/SALES"}, Existing::kAppend, Format::kJsonLines),
                  kExitFailed,
                  {{"SALES.jsonl", "{\"CITY\":\"\",\"NAME\":\"\"}\n"}},
                  "",
                  "mergeloom: SALES.jsonl: its first object has the keys \"CITY\",\"NAME\", this "
                  "database's are \"NAME\",\"CITY\"; nothing is added\n"},
        BatchCase{
            "JsonLinesAppendToAnotherFileIsRefused",
            [](BatchRun& r) {
              r.database("data/SALES");
              r.storage.put_file("SALES.jsonl", "NAME,CITY\r\n");
            },
            request_for({"data/SALES"}, Existing::kAppend, Format::kJsonLines),
            kExitFailed,
            {{"SALES.jsonl", "NAME,CITY\r\n"}},
            "",
            "mergeloom: SALES.jsonl: its first line is not a JSON object; nothing is added\n"},
        BatchCase{"JsonLinesRepeatedNamesGetUniqueKeys",
                  [](BatchRun& r) {
                    // Three fields of one character and the ending byte make "xyz\r" one record.
                    // The first A keeps its name; the second cannot become A_2, since the third
                    // field has that name already, so it gets A_3.
                    r.database("data/SALES", "A\r\n1\r\nA\r\n1\r\nA_2\r\n1\r\n", "xyz\r");
                  },
                  request_for({"data/SALES"}, Existing::kRefuse, Format::kJsonLines),
                  kExitCompleted,
                  {{"SALES.jsonl", "{\"A\":\"x\",\"A_3\":\"y\",\"A_2\":\"z\"}\n"}},
                  "data/SALES.HDR: 1 record of 3 fields into SALES.jsonl\n",
                  ""}),
    [](const auto& info) { return info.param.label; });

// Many records, so that an append writes several blocks before the disk fills.
std::string many_records(int count) {
  // A record is 10 + 15 characters and one ending byte, 26 in all: 100 of them give 2,600 bytes
  // and 20,000 give 520,000. The ending byte is LF here and CR in sample_record.
  std::string data;
  for (int i = 0; i < count; ++i) data += "SMITH     BOSTON         \n";
  return data;
}

// The format of the output, and the room left on the disk when the append starts.
struct AppendCase {
  Format format;
  std::uint64_t room;
};
// Gives names such as Csv_Room200. Format and room together tell the cases apart, as GoogleTest
// requires of the names in a suite.
std::string name_of(const AppendCase& c) {
  return format_name(c.format) + "_Room" + std::to_string(c.room);
}
void PrintTo(const AppendCase& c, std::ostream* os) {
  *os << name_of(c);
}

class BatchAppend : public testing::TestWithParam<AppendCase> {};

TEST_P(BatchAppend, AFailureAfterSomeBlocksPutsTheLengthAndTheLastBlockBack) {
  const auto [format, room] = GetParam();
  BatchRun run;
  // A hundred records need more than the largest room in the table: even as CSV, the line
  // "SMITH,BOSTON\r\n" takes 14 bytes, so 1,400 are wanted where at most 700 are free.
  run.database("data/SALES", kSampleHeader, many_records(100));
  // An old output whose end mark stands inside its last block, with filler after it.
  const std::string old = format == Format::kCsv         ? "NAME,CITY\r\nOLD,ONE\r\n"
                          : format == Format::kJsonLines ? kOldJsonLines
                                                         : new_merge_file(std::string(300, 'o'));
  const std::string output = output_name(format);
  run.storage.put_file(output, old);
  // Set after both the database and the old output are stored, so that `room` is exactly what the
  // append has to itself. A room of 1 stops it at the very beginning, the larger ones further on,
  // and the old bytes have to come back either way.
  run.storage.limit_disk(run.storage.bytes_stored() + room);
  run.run(request_for({"data/SALES"}, Existing::kAppend, format));
  EXPECT_EQ(run.status, kExitFailed) << output << " room " << room;
  EXPECT_EQ(run.file(output), old) << output << " room " << room;
  EXPECT_EQ(run.err.str(), "mergeloom: " + output + ": No space left on device (error 61)\n");
  EXPECT_EQ(run.storage.open_handles(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, BatchAppend,
    testing::Values(AppendCase{Format::kMergeFile, 1}, AppendCase{Format::kMergeFile, 200},
                    AppendCase{Format::kMergeFile, 700}, AppendCase{Format::kCsv, 1},
                    AppendCase{Format::kCsv, 200}, AppendCase{Format::kCsv, 700},
                    AppendCase{Format::kJsonLines, 1}, AppendCase{Format::kJsonLines, 700}),
    [](const testing::TestParamInfo<AppendCase>& info) { return name_of(info.param); });

// The merge file is the dialog's, byte for byte: a new one, and one appended to by a second run.
TEST(BatchAndDialog, WriteTheSameMergeFile) {
  // The widths add up to 200 + 56 + 300 + 3 = 559, which is why each data line below has 559
  // characters before its ending byte. The loop makes four records, of a, b, c and d.
  const std::string header = "A\r\n200\r\nB\r\n56\r\nC\r\n300\r\nD\r\n3\r\n";
  std::string data;
  for (char c = 'a'; c < 'e'; ++c) data += std::string(559, c) + "\n";
  FakeRun dialog;
  dialog.with_database(header, data);
  dialog.run(kSampleAnswers + "xx");
  ASSERT_EQ(dialog.status, kExitCompleted);
  // The same answers are typed again on the same drives, so the second pass of the dialog meets
  // the merge file of the first and adds to it.
  dialog.console.type(kSampleAnswers + "xx");
  ASSERT_EQ(run_converter(dialog.screen, dialog.console, dialog.drives), kExitCompleted);

  BatchRun batch;
  batch.database("SALES", header, data);
  batch.storage.add_directory("out");
  BatchRequest request = request_for({"SALES"});
  request.output_dir = "out";
  batch.run(request);
  // The first run leaves out/SALES.WP behind, and the default kRefuse would turn the second away.
  // Just this member changes, so both runs convert the same database into the same file.
  request.existing = Existing::kAppend;
  batch.run(request);
  EXPECT_EQ(batch.status, kExitCompleted) << batch.err.str();
  EXPECT_EQ(batch.file("out/SALES.WP"), dialog.merge());
}

}  // namespace
}  // namespace mergeloom

namespace mergeloom {
namespace {

// An interruption (Ctrl-C, a hangup, a termination) during the run: the database in hand leaves
// its output as it was, the next one is not begun, and the status is Break's.
struct InterruptCase {
  // The moment is given as a call of the storage rather than a time, which makes an interruption
  // in the middle of a write repeatable.
  std::string label;
  Format format;
  // True: an old output is there and the request appends to it. False: there is none, and the
  // request keeps kRefuse.
  bool appending;
  Call before;        // the interruption comes before this call of the storage ...
  std::uint64_t nth;  // ... the nth of its kind
};
void PrintTo(const InterruptCase& c, std::ostream* os) {
  *os << c.label;
}

class BatchInterrupted : public testing::TestWithParam<InterruptCase> {};

TEST_P(BatchInterrupted, LeavesTheOutputAsItWasAndBeginsNoFurtherDatabase) {
  const InterruptCase& c = GetParam();
  const std::string output = output_name(c.format);
  // The old CSV and JSON Lines outputs carry the sample header's field names in its order. An
  // append under other keys is refused, and the run would then end before the interruption.
  const std::string old = c.format == Format::kCsv         ? "NAME,CITY\r\nOLD,ONE\r\n"
                          : c.format == Format::kJsonLines ? kOldJsonLines
                                                           : kOldMerge;
  BatchRun run;
  // The 520,000 bytes are there to make the output take more than one write; with a single write
  // the callback before the second would not fire for this database. OTHER follows to show that
  // nothing more is begun.
  run.database("data/SALES", kSampleHeader, many_records(20000));
  run.database("data/OTHER");
  if (c.appending) run.storage.put_file(output, old);
  const std::vector<std::string> before = run.storage.file_paths();
  std::atomic<bool> interrupted{false};
  // The output is written beside its name: under a name of its own here, to be seen.
  run.storage.use_named_temporaries(true);
  bool output_changed = false;  // by the moment of the interruption
  // The callback does not make the call fail. It raises the flag, as a signal handler would, and
  // the call itself goes on, so the conversion has to notice the flag and undo its work. The
  // listing is compared at this moment because afterwards it must equal `before` again.
  run.storage.before_call(c.before, c.nth, [&] {
    interrupted = true;
    output_changed = run.storage.file_paths() != before;
  });
  const Existing existing = c.appending ? Existing::kAppend : Existing::kRefuse;
  // Calls run_batch directly because BatchRun::run does not pass an interruption flag.
  run.status = run_batch(run.storage, run.storage,
                         request_for({"data/SALES", "data/OTHER"}, existing, c.format), run.out,
                         run.err, &interrupted);

  EXPECT_EQ(run.status, kExitBreak);
  EXPECT_EQ(run.err.str(),
            "mergeloom: " + output + ": interrupted; the output is left as it was\n");
  // Neither a line for a converted database nor the summary appears after an interruption, even
  // though the request is not quiet.
  EXPECT_EQ(run.out.str(), "");
  EXPECT_EQ(run.storage.file_paths(), before);
  EXPECT_EQ(run.file(output), c.appending ? old : kAbsent);
  EXPECT_EQ(run.storage.open_handles(), 0);
  // Guards the test itself: had no output been begun, finding it unchanged would prove nothing.
  // The case at the start is left out, since it comes before the first file is opened.
  if (c.before == Call::kWriteAt) {
    EXPECT_TRUE(output_changed) << "the interruption came before any output";
  }
}

// With kWriteAt the number 2 means that one write has been done and the second is about to be;
// kOpenForReading with 1 comes before any input is open.
INSTANTIATE_TEST_SUITE_P(
    Moments, BatchInterrupted,
    testing::Values(
        InterruptCase{"AtTheStart", Format::kMergeFile, false, Call::kOpenForReading, 1},
        InterruptCase{"MergeFileHalfWritten", Format::kMergeFile, false, Call::kWriteAt, 2},
        InterruptCase{"MergeFileAppendHalfWritten", Format::kMergeFile, true, Call::kWriteAt, 2},
        InterruptCase{"CsvHalfWritten", Format::kCsv, false, Call::kWriteAt, 2},
        InterruptCase{"CsvAppendHalfWritten", Format::kCsv, true, Call::kWriteAt, 2},
        InterruptCase{"JsonLinesHalfWritten", Format::kJsonLines, false, Call::kWriteAt, 2},
        InterruptCase{"JsonLinesAppendHalfWritten", Format::kJsonLines, true, Call::kWriteAt, 2}),
    [](const testing::TestParamInfo<InterruptCase>& info) { return info.param.label; });

// --- What a conversion leaves behind, and the host's sizes

// NAME 10, CITY 15: records of 26 bytes.
std::string sample_record(const std::string& first) {
  // Fills up to 25 characters, the two fields together, and ends with CR: "A" gets 24 blanks. The
  // text may have at most 25 characters, because the subtraction is unsigned and would wrap around
  // for a longer one.
  return first + std::string(25 - first.size(), ' ') + "\r";
}

// `warnings` holds one warning per line without a newline after the last, and is empty when none
// is expected. `records` counts those converted, so a record that begins with a backslash and
// those after it are not in it.
struct WarningCase {
  std::string label;
  std::string data;
  std::string warnings;  // on standard error, after "mergeloom: data/SALES.DTA: "
  std::uint64_t records;
};
void PrintTo(const WarningCase& c, std::ostream* os) {
  *os << c.label;
}

class BatchWarnings : public testing::TestWithParam<WarningCase> {};

// The one failure line of --strict: every warning, each followed by "; ".
std::string strict_failure(std::string warnings) {
  // Turns "a\nb" into "a; b", to which the return adds the final "; ". The search goes on from the
  // place just replaced, which holds no newline any more, so the loop moves forward and ends.
  for (std::size_t at = 0; (at = warnings.find('\n', at)) != std::string::npos;) {
    warnings.replace(at, 1, "; ");
  }
  return warnings + "; ";
}

TEST_P(BatchWarnings, AreLinesWithTheirNumbersAndStrictMakesThemFailures) {
  const WarningCase& c = GetParam();
  // Quiet silences the report on standard output but not the warnings, so standard error is
  // expected to be the same in both rounds.
  for (const bool quiet : {false, true}) {
    BatchRun run;
    run.database("data/SALES", kSampleHeader, c.data);
    BatchRequest request = request_for({"data/SALES"});
    request.quiet = quiet;
    run.run(request);
    EXPECT_EQ(run.status, kExitCompleted);
    std::string expected_err;
    // Cuts the warnings at their newlines and gives each its own prefix. The last has no newline:
    // find returns npos, min brings it down to the size, and `at` then passes the end and stops
    // the loop.
    for (std::size_t at = 0; at < c.warnings.size();) {
      const std::size_t end = std::min(c.warnings.find('\n', at), c.warnings.size());
      expected_err +=
          "mergeloom: data/SALES.DTA: warning: " + c.warnings.substr(at, end - at) + "\n";
      at = end + 1;
    }
    EXPECT_EQ(run.err.str(), expected_err);
    const std::string converted = "data/SALES.HDR: " + std::to_string(c.records) +
                                  (c.records == 1 ? " record" : " records") +
                                  " of 2 fields into SALES.WP\n";
    // The summary counts databases with warnings, not warnings: the case Both prints two lines and
    // is still counted as 1.
    const std::string summary = std::string("1 converted, 0 failed, ") +
                                (c.warnings.empty() ? "0" : "1") + " with warnings\n";
    EXPECT_EQ(run.out.str(), quiet ? "" : converted + summary);
    EXPECT_NE(run.file("SALES.WP"), kAbsent);
  }
  BatchRun strict;
  strict.database("data/SALES", kSampleHeader, c.data);
  BatchRequest request = request_for({"data/SALES"});
  request.strict = true;
  strict.run(request);
  // Without warnings strict changes nothing, and the checks of the failure below do not apply.
  if (c.warnings.empty()) {
    EXPECT_EQ(strict.status, kExitCompleted);
    return;
  }
  EXPECT_EQ(strict.status, kExitFailed);
  EXPECT_EQ(strict.err.str(), "mergeloom: data/SALES.DTA: " + strict_failure(c.warnings) +
                                  "with --strict nothing is written\n");
  // Under strict the database moves to the failed count and is no longer counted among those with
  // warnings.
  EXPECT_EQ(strict.out.str(), "0 converted, 1 failed, 0 with warnings\n");
  EXPECT_EQ(strict.file("SALES.WP"), kAbsent);
  EXPECT_EQ(strict.storage.file_paths(),
            (std::vector<std::string>{"data/SALES.DTA", "data/SALES.HDR"}));
}

// One 0x1A after the last record is an end mark and no loss, but two are 2 bytes left over. A
// record that begins with a backslash is not itself reported as lost, only those after it: with
// four records and the backslash in the second, 2 are lost; with it in the last, none. When both
// kinds occur, the bytes left over are named first.
INSTANTIATE_TEST_SUITE_P(
    Leftovers, BatchWarnings,
    testing::Values(
        WarningCase{"WholeRecords", sample_record("A") + sample_record("B"), "", 2},
        WarningCase{"AFinalEndMarkIsNoLoss", sample_record("A") + "\x1a", "", 1},
        WarningCase{"BytesLeftOver", sample_record("A") + "xyz",
                    "3 bytes left over after the last whole record (1 record of 26 bytes); they "
                    "are not converted",
                    1},
        WarningCase{"AnEndMarkAndMore", sample_record("A") + "\x1a\x1a",
                    "2 bytes left over after the last whole record (1 record of 26 bytes); they "
                    "are not converted",
                    1},
        WarningCase{
            "ABackslashWithRecordsAfterIt",
            sample_record("A") + sample_record("\\B") + sample_record("C") + sample_record("D"),
            "record 2 begins with a backslash, which ends the conversion; 2 records "
            "after it are not converted",
            1},
        WarningCase{"ABackslashInTheLastRecordLosesNothing",
                    sample_record("A") + sample_record("\\B"), "", 1},
        WarningCase{"Both", sample_record("\\A") + sample_record("B") + "x",
                    "1 byte left over after the last whole record (2 records of 26 bytes); it "
                    "is not converted\n"
                    "record 1 begins with a backslash, which ends the conversion; 1 record after "
                    "it is not converted",
                    0}),
    [](const auto& info) { return info.param.label; });

// The DOS limits of the dialog do not hold in batch: 100 000 records, the last ones starting
// past 8 MiB, and records longer than 32767 characters are converted whole.
TEST(BatchLimits, EveryRecordOfALargeDatabaseIsConverted) {
  BatchRun run;
  std::string data;
  // A record is 89 characters and CR, 90 bytes, so 100,000 of them make 9,000,000 bytes, past the
  // 8,388,608 of 8 MiB. Each holds its own number, so a lost or repeated one near the end would
  // show in the last lines of the CSV.
  constexpr int kRecords = 100000;
  for (int r = 1; r <= kRecords; ++r) {
    std::string value = std::to_string(r);
    data += value + std::string(89 - value.size(), ' ') + "\r";
  }
  ASSERT_GT(data.size(), 8u * 1024 * 1024);
  run.database("data/BIG", "N\r\n89\r\n", data);
  BatchRequest request = request_for({"data/BIG"}, Existing::kRefuse, Format::kCsv);
  run.run(request);
  EXPECT_EQ(run.status, kExitCompleted) << run.err.str();
  EXPECT_EQ(run.err.str(), "");
  const std::string csv = run.file("BIG.csv");
  EXPECT_TRUE(csv.starts_with("N\r\n1\r\n2\r\n")) << csv.substr(0, 20);
  EXPECT_TRUE(csv.ends_with("\r\n99999\r\n100000\r\n"));
  EXPECT_EQ(run.out.str(),
            "data/BIG.HDR: 100000 records of 1 field into BIG.csv\n1 converted, 0 failed, 0 with "
            "warnings\n");

  // Each record takes 40,000 + 3 + 1 bytes. The second has a first field of nothing but blanks,
  // which must come out as an empty value before ",ccc" rather than as 40,000 blanks.
  BatchRun wide;
  wide.database("data/WIDE", "A\r\n40000\r\nB\r\n3\r\n",
                std::string(40000, 'a') + "bbb\r" + std::string(40000, ' ') + "ccc\r");
  wide.run(request_for({"data/WIDE"}, Existing::kRefuse, Format::kCsv));
  EXPECT_EQ(wide.status, kExitCompleted) << wide.err.str();
  EXPECT_EQ(wide.file("WIDE.csv"), "A,B\r\n" + std::string(40000, 'a') + ",bbb\r\n,ccc\r\n");
}

// A directory stands for its databases, in the byte order of their names; the outputs are named
// after the headers as found.
TEST(BatchLimits, ADirectoryConvertsEveryDatabaseInIt) {
  // The databases are put in another order than the one expected: by bytes "A" comes before "L"
  // and "L" before "b", as capitals precede small letters. The one in data/sub must not be
  // converted, since a directory stands for its own files and not for those further down.
  BatchRun run;
  run.database("data/b");
  run.storage.put_file("data/Long Name.hdr", kSampleHeader);
  run.storage.put_file("data/Long Name.dta", kSampleData);
  run.database("data/A");
  run.database("data/sub/C");
  BatchRequest request = request_for({"data"});
  run.run(request);
  EXPECT_EQ(run.status, kExitCompleted) << run.err.str();
  EXPECT_EQ(run.out.str(),
            "data/A.HDR: 3 records of 2 fields into A.WP\n"
            "data/Long Name.hdr: 3 records of 2 fields into Long Name.WP\n"
            "data/b.HDR: 3 records of 2 fields into b.WP\n"
            "3 converted, 0 failed, 0 with warnings\n");
  EXPECT_EQ(run.file("Long Name.WP"), kSampleMerge);
  EXPECT_EQ(run.file("C.WP"), kAbsent);
}

// Two databases whose names differ only in case are two databases: the file the argument or the
// directory's listing names exactly is the one converted, with its other file in the same case; a
// name that matches neither exactly takes the first case variant. Their outputs are one name to
// a DOS program, so the second is refused as existing rather than written beside the first.
TEST(BatchLimits, NamesThatDifferOnlyInCaseAreDifferentDatabases) {
  // The lower-case database has other content, one field with "abc", so the bytes of an output
  // tell which of the two was converted.
  const std::string other_merge = new_merge_file("abc\x12\n\x05\n");
  struct Case {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> outputs;
    int status = kExitCompleted;
  };
  // The directory lists SAMPLE first, whose output then stands in the way of sample's, hence the
  // failure. Naming the .dta picks the header in the same case. "data/sample" without extension is
  // completed with .HDR, which matches neither file exactly, so SAMPLE.HDR, the first variant, is
  // taken.
  const std::vector<Case> cases = {
      {{"data"}, {{"SAMPLE.WP", kSampleMerge}, {"sample.WP", kAbsent}}, kExitFailed},
      {{"data/sample.hdr"}, {{"SAMPLE.WP", kAbsent}, {"sample.WP", other_merge}}},
      {{"data/sample.dta"}, {{"SAMPLE.WP", kAbsent}, {"sample.WP", other_merge}}},
      {{"data/SAMPLE.HDR"}, {{"SAMPLE.WP", kSampleMerge}, {"sample.WP", kAbsent}}},
      {{"data/sample"}, {{"SAMPLE.WP", kSampleMerge}, {"sample.WP", kAbsent}}},
  };
  for (const Case& c : cases) {
    BatchRun run;
    run.database("data/SAMPLE");
    run.storage.put_file("data/sample.hdr", "X\r\n3\r\n");
    run.storage.put_file("data/sample.dta", "abc\r");
    run.run(request_for(c.arguments));
    EXPECT_EQ(run.status, c.status) << c.arguments[0] << ": " << run.err.str();
    if (c.status == kExitFailed) {
      EXPECT_EQ(run.err.str(),
                "mergeloom: SAMPLE.WP: exists; give --append to add to it or --replace to write "
                "it anew\n");
    }
    for (const auto& [name, bytes] : c.outputs) {
      EXPECT_EQ(run.file(name), bytes) << c.arguments[0] << ": " << name;
    }
  }
}

// A data file that another program changes while it is converted: cut, grown, or written anew
// at the same size, before the second window of records is read. The database fails and nothing
// is written; no record is ever made of zero bytes.
struct ChangedCase {
  // `change` receives the bytes the conversion started with and returns those that replace them
  // while it runs.
  std::string label;
  std::function<std::string(const std::string&)> change;
  bool to_stdout;
};
void PrintTo(const ChangedCase& c, std::ostream* os) {
  *os << c.label;
}

class BatchDataChanged : public testing::TestWithParam<ChangedCase> {};

TEST_P(BatchDataChanged, FailsTheDatabaseWithNothingWritten) {
  const ChangedCase& c = GetParam();
  BatchRun run;
  std::string data;
  for (int r = 0; r < 12000; ++r) data += sample_record("R" + std::to_string(r));
  // More than two windows of data are needed, or the third read, at which the change is made,
  // might not take place. The 12,000 records make 312,000 bytes.
  ASSERT_GT(data.size(), 2 * kBatchBytes);
  run.database("data/SALES", kSampleHeader, data);
  bool changed = false;
  // Read 1 is the header's, read 2 the first window of records.
  run.storage.before_call(Call::kReadAt, 3, [&] {
    run.storage.change_file("data/SALES.DTA", c.change(data));
    changed = true;
  });
  BatchRequest request = request_for({"data/SALES"});
  request.to_stdout = c.to_stdout;
  run.run(request);
  // Shows that the change really happened during the run; otherwise the failure expected below
  // could have another cause.
  EXPECT_TRUE(changed);
  EXPECT_EQ(run.status, kExitFailed);
  const std::string summary = "0 converted, 1 failed, 0 with warnings\n";
  // Bytes sent to standard output cannot be taken back, so the message differs from that for a
  // file, and the summary goes to standard error to keep the output apart.
  if (c.to_stdout) {
    EXPECT_EQ(run.err.str(),
              "mergeloom: data/SALES.DTA: changed while it was converted; what was written to "
              "standard output stays and may be incomplete\n" +
                  summary);
    const std::string out = run.out.str();
    EXPECT_EQ(out.find('\0'), std::string::npos) << "a record of zero bytes";
    // A second run over the unchanged data gives the complete output. What was written before the
    // change was noticed has to be a beginning of it, without a record from the altered file.
    BatchRun whole;
    whole.database("data/SALES", kSampleHeader, data);
    whole.run(request);
    EXPECT_TRUE(whole.out.str().starts_with(out));
  } else {
    EXPECT_EQ(run.err.str(),
              "mergeloom: data/SALES.DTA: changed while it was converted; nothing written\n");
    EXPECT_EQ(run.out.str(), summary);
    EXPECT_EQ(run.file("SALES.WP"), kAbsent);
    EXPECT_EQ(run.storage.file_paths(),
              (std::vector<std::string>{"data/SALES.DTA", "data/SALES.HDR"}));
  }
  EXPECT_EQ(run.storage.open_handles(), 0);
}

std::string cut(const std::string& data) {
  // The cut falls 1,000 bytes into the second window, so the first one is whole and the shortage
  // comes to light when reading goes on.
  return data.substr(0, kBatchBytes + 1000);
}

INSTANTIATE_TEST_SUITE_P(WhileConverted, BatchDataChanged,
                         testing::Values(ChangedCase{"Cut", cut, false},
                                         ChangedCase{"Grown",
                                                     [](const std::string& data) {
                                                       // A whole record is added, so the length is still a
                                                       // multiple of 26 and nothing is left over that could
                                                       // give the change away.
                                                       return data + sample_record("N");
                                                     },
                                                     false},
                                         ChangedCase{"WrittenAnewAtTheSameSize",
                                                     [](const std::string& data) {
                                                       // The first record is exchanged for another of 26
                                                       // bytes, so the size stays the same. It lies in the
                                                       // window already read, so neither the length nor the
                                                       // records still to come differ, and the change has
                                                       // to be noticed by other means.
                                                       return sample_record("\\") + data.substr(26);
                                                     },
                                                     false},
                                         ChangedCase{"CutUnderStdout", cut, true}),
                         [](const auto& info) { return info.param.label; });

TEST(BatchSummary, CountsTheConvertedTheFailedAndThoseWithWarnings) {
  for (const bool strict : {false, true}) {
    BatchRun run;
    run.database("data/A");
    // The extra byte gives B a warning. Without strict, A and B are converted and NONE fails; with
    // strict, B joins the failures and the count of warnings drops to 0.
    run.database("data/B", kSampleHeader, kSampleData + "x");
    BatchRequest request = request_for({"data/A", "data/NONE", "data/B"});
    request.strict = strict;
    run.run(request);
    EXPECT_EQ(run.status, kExitFailed);
    const std::string out = run.out.str();
    // Takes the last line: the search skips the final newline, and if it finds no other, npos + 1
    // wraps to 0 and the whole text is the summary.
    const std::string summary = out.substr(out.rfind('\n', out.size() - 2) + 1);
    EXPECT_EQ(summary, strict ? "1 converted, 2 failed, 0 with warnings\n"
                              : "2 converted, 1 failed, 1 with warnings\n");
  }
}

// --- --stdout

TEST(BatchToStdout, WritesTheOutputToOutAndTheReportToErr) {
  // Standard output has to hold the bytes of the merge file and nothing else, so the line for the
  // database and the summary, otherwise printed there, move to standard error after the warning.
  BatchRun run;
  run.database("data/SALES", kSampleHeader, kSampleData + "xy");
  BatchRequest request = request_for({"data/SALES"});
  request.to_stdout = true;
  const std::vector<std::string> before = run.storage.file_paths();
  run.run(request);
  EXPECT_EQ(run.status, kExitCompleted);
  EXPECT_EQ(run.out.str(), kSampleMerge);
  EXPECT_EQ(run.err.str(),
            "mergeloom: data/SALES.DTA: warning: 2 bytes left over after the last whole record "
            "(3 records of 26 bytes); they are not converted\n"
            "data/SALES.HDR: 3 records of 2 fields into standard output\n"
            "1 converted, 0 failed, 1 with warnings\n");
  EXPECT_EQ(run.storage.file_paths(), before) << "no file is written";

  // The request is used again and changed step by step: it still goes to standard output, and from
  // here on it is quiet, which leaves standard error empty for the CSV and for the JSON Lines
  // after it.
  BatchRun csv;
  csv.database("data/SALES");
  request.format = Format::kCsv;
  request.quiet = true;
  csv.run(request);
  EXPECT_EQ(csv.status, kExitCompleted);
  EXPECT_EQ(csv.out.str(), "NAME,CITY\r\nSMITH,BOSTON\r\nJONES,NEW YORK\r\n  LEE,\r\n");
  EXPECT_EQ(csv.err.str(), "");

  BatchRun json;
  json.database("data/SALES");
  request.format = Format::kJsonLines;
  json.run(request);
  EXPECT_EQ(json.status, kExitCompleted);
  EXPECT_EQ(json.out.str(), kSampleJsonLines);
  EXPECT_EQ(json.err.str(), "");
}

// A stream that takes `room` bytes and fails from then on, as a full disk or a closed pipe does.
class FillingUp final : public std::streambuf {
 public:
  explicit FillingUp(std::size_t room) : room_(room) {}
  std::string taken;

 protected:
  // Takes as much as fits and returns that number. A count below n is how a stream buffer reports
  // failure, and std::ostream::write then sets badbit, which the converter can see.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const auto fits = static_cast<std::streamsize>(std::min<std::size_t>(room_, n));
    taken.append(s, static_cast<std::size_t>(fits));
    room_ -= static_cast<std::size_t>(fits);
    return fits;
  }
  // No put area is set up, so characters written one by one arrive here. The end-of-file value
  // carries no character, so nothing is stored for it.
  int_type overflow(int_type c) override {
    if (room_ == 0 || traits_type::eq_int_type(c, traits_type::eof())) return traits_type::eof();
    taken += traits_type::to_char_type(c);
    --room_;
    return c;
  }

 private:
  // What is still free; together with the size of `taken` it stays equal to the room given at the
  // start.
  std::size_t room_;
};

TEST(BatchToStdout, AFailureHalfwayFailsTheRun) {
  FakeStorage storage;
  std::string data;
  // Each record has at least the 11 characters of SMITH and BOSTON in the output, so 20,000 of
  // them need over 220,000 bytes and the 200,000 of the stream run out on the way.
  for (int r = 0; r < 20000; ++r) data += "SMITH     BOSTON         \n";
  storage.put_file("SALES.HDR", kSampleHeader);
  storage.put_file("SALES.DTA", data);
  BatchRequest request = request_for({"SALES"});
  request.to_stdout = true;
  FillingUp full(200000);
  std::ostream out(&full);
  std::ostringstream err;
  EXPECT_EQ(run_batch(storage, storage, request, out, err), kExitFailed);
  EXPECT_EQ(err.str(),
            "mergeloom: standard output: cannot be written\n0 converted, 1 failed, 0 with "
            "warnings\n");
  // The stream was filled to its last byte, so the failure came from the lack of room and not from
  // an earlier stop.
  EXPECT_EQ(full.taken.size(), 200000u);
}

TEST(BatchToStdout, ADirectoryIsAUsageError) {
  BatchRun run;
  run.database("data/SALES");
  // The directory holds a single database and is refused all the same: the rule goes by the kind
  // of argument, not by how many databases it would yield. The run stops before any conversion, so
  // there is no summary either.
  BatchRequest request = request_for({"data"});
  request.to_stdout = true;
  run.run(request);
  EXPECT_EQ(run.status, kExitUsage);
  EXPECT_EQ(run.out.str(), "");
  EXPECT_EQ(run.err.str(),
            "mergeloom: --stdout takes one database, not a directory (see --help)\n");
}

}  // namespace
}  // namespace mergeloom
