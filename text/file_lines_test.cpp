#include "file_lines.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fake_dos.h"
#include "streams.h"

namespace text {
namespace {

struct Outcome {
  std::string output;
  std::vector<std::string> failures;
  bool operator==(const Outcome&) const = default;
};

struct Conditions {
  std::size_t max_read = std::numeric_limits<std::size_t>::max();
  std::optional<FakeDos::Fault> read_fault;
  std::optional<FakeDos::Fault> write_fault;
  std::string output = "out";  // a file, or a device (CON)
  bool unix_text = false;
};

// file mode's loop over an in-memory input file, then its end-of-file mark and the end of the run.
Outcome run_file_mode(const std::string& input, InstructionSet set, Runs runs,
                      const Conditions& setup) {
  FakeDos dos;
  dos.files["in"] = input;
  dos.max_read = setup.max_read;
  dos.read_fault = setup.read_fault;
  dos.write_fault = setup.write_fault;
  Streams streams(dos);
  TextReader* in = streams.open_reader("in");
  TextWriter* out = streams.open_writer(setup.output);
  if (setup.unix_text) out->write_unix_text(nullptr);
  transform_file_lines(*in, *out, set, runs);
  out->put_byte(kEndOfFileMark);
  streams.finish(nullptr);
  Outcome outcome{setup.output == "out" ? dos.file("out").value_or("<none>") : dos.standard_output,
                  {}};
  for (std::size_t i = 0; i < streams.failures().size(); ++i) {
    outcome.failures.push_back(streams.failures().line(i));
  }
  return outcome;
}

// Every instruction set whose passes are byte-local, and some that are not.
const std::vector<InstructionSet> kByteLocalSets = {DELETE_ALL,
                                                    TO_UPPER,
                                                    TO_LOWER,
                                                    DELETE_ALL | TO_UPPER,
                                                    DELETE_ALL | TO_LOWER,
                                                    TO_UPPER | TO_LOWER,
                                                    DELETE_ALL | TO_UPPER | TO_LOWER,
                                                    KEEP_QUOTED};

TEST(PassesAreByteLocal, OnlyForDUAndSWithoutQuoteProtection) {
  for (InstructionSet set = 1; set < 0x80; ++set) {
    bool listed = false;
    for (InstructionSet local : kByteLocalSets) listed = listed || local == set;
    EXPECT_EQ(passes_are_byte_local(set), listed) << "set " << set;
  }
}

// Random text full of what the line way treats specially: CR LF, a CR or an LF alone, zero
// bytes, lines longer than 511 characters, blanks, quotes, letters and high bytes; an
// end-of-file mark now and then.
std::string random_text(std::mt19937& random, std::size_t lines, bool marks) {
  static const std::string kPlain = "abcxyzABCXYZ09 \t'\"-.\x80\xe4\xff";
  std::string text;
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  for (std::size_t l = 0; l < lines; ++l) {
    const std::size_t length = pick(10) == 0 ? 500 + pick(600) : pick(70);
    for (std::size_t i = 0; i < length; ++i) {
      const std::size_t odd = pick(400);
      if (odd == 0) {
        text += '\0';
      } else if (odd == 1) {
        text += '\r';
      } else if (odd == 2) {
        text += '\n';
      } else if (odd == 3 && marks) {
        text += kEndOfFileMark;
      } else {
        text += kPlain[pick(kPlain.size())];
      }
    }
    switch (pick(40)) {
      case 0:
        text += '\n';
        break;
      case 1:
        text += "\r\r\n";
        break;
      case 2:
        text += '\r';
        break;
      case 3:
        text += std::string("\r\0\r\n", 4);
        break;
      case 4:
        break;
      default:
        text += "\r\n";
    }
  }
  return text;
}

// Texts made to put each special byte on a block boundary of small reads.
const std::vector<std::string> kTrickyTexts = {
    "",
    "\r\n",
    "ab\r\ncd",
    "ab\r\ncd\r",
    "\r \r\n\r\n x\r\n",                      // CR, blank, CR LF: the CR alone decides the line end
    std::string("ab\r\0x\r\n\r\ny\r\n", 12),  // the text written ends with a CR
    "a\r\r\nb\r\n\n\r\n\nc\r\n",
    std::string(511, 'x') + "\r\n" + std::string(510, 'y') + "\r\n\r\n",
    std::string(600, ' ') + "\r\n" + std::string(1200, '\xe4') + "\r\nz\r\n",
    std::string(300, 'q') + std::string("\0", 1) + std::string(400, 'r') + "\r\nok\r\n",
    "one\r\ntwo\r\n\x1athree\r\n",
    "one\r\ntwo\r\x1a\nthree\r\n",
};

const std::vector<std::size_t> kReadSizes = {
    1, 2, 3, 5, 17, 64, 509, 512, 4099, std::numeric_limits<std::size_t>::max()};

void expect_same_either_way(const std::string& input, const Conditions& setup, const char* what) {
  for (InstructionSet set : kByteLocalSets) {
    const Outcome by_lines = run_file_mode(input, set, Runs::never, setup);
    const Outcome in_runs = run_file_mode(input, set, Runs::where_plain, setup);
    ASSERT_EQ(in_runs, by_lines) << what << ", set " << set << ", reads of " << setup.max_read;
  }
}

TEST(FileModeInRuns, WritesWhatTheLineWayWritesForTrickyTexts) {
  for (std::size_t t = 0; t < kTrickyTexts.size(); ++t) {
    for (std::size_t reads : kReadSizes) {
      Conditions setup;
      setup.max_read = reads;
      expect_same_either_way(kTrickyTexts[t], setup, ("tricky text " + std::to_string(t)).c_str());
    }
  }
}

// A run goes to a device, and as Unix text, as its lines would.
TEST(FileModeInRuns, WritesWhatTheLineWayWritesToADeviceAndAsUnixText) {
  std::mt19937 random(7);
  for (int round = 0; round < 24; ++round) {
    const std::string input = round < static_cast<int>(kTrickyTexts.size())
                                  ? kTrickyTexts[static_cast<std::size_t>(round)]
                                  : random_text(random, 1 + random() % 60, false);
    Conditions setup;
    setup.max_read = kReadSizes[static_cast<std::size_t>(round) % kReadSizes.size()];
    setup.unix_text = round % 2 == 0;
    setup.output = round % 3 == 0 ? "CON" : "out";
    expect_same_either_way(input, setup, ("text " + std::to_string(round)).c_str());
  }
}

TEST(FileModeInRuns, WritesWhatTheLineWayWritesForRandomTexts) {
  std::mt19937 random(6);
  for (int round = 0; round < 60; ++round) {
    const std::string input = random_text(random, 1 + random() % 60, round % 3 == 0);
    Conditions setup;
    setup.max_read = kReadSizes[static_cast<std::size_t>(round) % kReadSizes.size()];
    expect_same_either_way(input, setup, ("random text " + std::to_string(round)).c_str());
  }
}

// Outputs of more than one output buffer, so that a run fills it and it is passed on.
TEST(FileModeInRuns, WritesWhatTheLineWayWritesForLongTexts) {
  std::mt19937 random(66);
  for (std::size_t reads : {std::size_t{777}, std::size_t{65536}, kDiskBlockSize}) {
    Conditions setup;
    setup.max_read = reads;
    expect_same_either_way(random_text(random, 9000, false), setup, "long text");
  }
}

TEST(FileModeInRuns, FailsWhereTheLineWayFails) {
  std::mt19937 random(666);
  const std::string input = random_text(random, 6000, false);
  for (std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{4000}, std::size_t{131071},
                            std::size_t{131072}, std::size_t{200000}}) {
    for (int error : {EIO, 0}) {
      Conditions setup;
      setup.max_read = 4096;
      if (error != 0) setup.read_fault = FakeDos::Fault{"in", after, error};
      setup.write_fault = FakeDos::Fault{"out", after / 2 + 3, error == 0 ? ENOSPC : 0};
      expect_same_either_way(input, setup, ("failure after " + std::to_string(after)).c_str());
      setup.write_fault.reset();
      expect_same_either_way(input, setup, ("failure after " + std::to_string(after)).c_str());
    }
  }
}

// The run hands out whole plain lines in place and leaves the rest to the line way.
TEST(NextPlainRun, HandsOutTheWholeLinesBeforeWhatBreaksARun) {
  FakeDos dos;
  dos.files["in"] = "ab\r\ncd\r\nef\nxy\r\nz";
  Streams streams(dos);
  TextReader* in = streams.open_reader("in");
  std::size_t size = 0;
  char* run = in->next_plain_run(size);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(std::string(run, size), "ab\r\ncd\r\n");
  EXPECT_EQ(in->next_plain_run(size), nullptr);  // "ef\n" is read as a line
  const char* text = in->read_file_line(size);
  EXPECT_EQ(std::string(text, size), "ef\n");
  run = in->next_plain_run(size);  // the look goes on past the LF alone
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(std::string(run, size), "xy\r\n");
  EXPECT_EQ(in->next_plain_run(size), nullptr);  // "z" waits for a line end the block lacks
}

}  // namespace
}  // namespace text
