// The real program in a real terminal: a tmux pane, keys sent with send-keys, the screen read with
// capture-pane and compared with what scripted mode prints for the same keys.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_program.h"
#include "convert.h"
#include "preload.h"

namespace mergeloom {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr auto kPatience = std::chrono::seconds(15);

std::string shell(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;) out.append(block, n);
    ::pclose(pipe);
  }
  return out;
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Trailing empty rows are not told apart by capture-pane; compare without them.
std::string without_trailing_newlines(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

bool wait_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return true;
}

// One tmux server of its own with one pane running a shell script; the server and its socket
// file go when the pane does.
class TmuxPane {
 public:
  TmuxPane(const TempDir& dir, int columns, int rows, const std::string& script) {
    static int count = 0;
    socket_ = "mergeloom_test_" + std::to_string(::getpid()) + "_" + std::to_string(++count);
    write_file(dir / "tmux.conf", "set -g status off\nset -g remain-on-exit on\n");
    write_file(dir / "pane.sh", script);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    tmux("-f " + quoted((dir / "tmux.conf").string()) + " new-session -d -x " +
         std::to_string(columns) + " -y " + std::to_string(rows) + " " +
         quoted("sh " + quoted((dir / "pane.sh").string())));
  }
  // The server ends, and its socket file goes with it.
  ~TmuxPane() {
    const std::string socket_path = without_trailing_newlines(tmux("display -p '#{socket_path}'"));
    tmux("kill-server");
    if (!socket_path.empty()) {
      std::error_code ignored;
      fs::remove(socket_path, ignored);
    }
  }

  std::string tmux(const std::string& arguments) const {
    return shell("tmux -u -L " + socket_ + " " + arguments + " 2>/dev/null");
  }
  std::string screen() const { return tmux("capture-pane -p"); }
  std::string cursor() const { return tmux("display -p '#{cursor_y},#{cursor_x}'"); }
  std::string tty() const { return without_trailing_newlines(tmux("display -p '#{pane_tty}'")); }
  void send(std::string_view bytes) const {
    std::string hex;
    char byte[4];
    for (unsigned char c : bytes) {
      std::snprintf(byte, sizeof byte, " %02x", c);
      hex += byte;
    }
    tmux("send-keys -H" + hex);
  }
  // Waits until the pane shows `expected` (the rows of a printout); false, with what it showed
  // last in `seen`, when it does not come.
  bool shows(const std::string& expected, std::string& seen) const {
    return wait_until([&] {
      seen = screen();
      return without_trailing_newlines(seen) == without_trailing_newlines(expected);
    });
  }

 private:
  std::string socket_;
};

// How the pane's script runs the program. Without `job_control` the program is in the pane's
// first process group, which has no parent in the terminal's session (it is orphaned), so the
// kernel discards a stop signal sent to it; with it, the pane's shell runs the program in a
// foreground process group of its own, which a stop signal stops.
struct Script {
  bool job_control = false;
  std::string output;      // a redirection of standard output, as the shell writes it
  std::string afterwards;  // shell commands run after the program
};

class TmuxTest : public testing::Test {
 protected:
  void SetUp() override {
    if (shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    copy_sample(data_.path());
  }

  std::vector<std::string> program() const {
    std::vector<std::string> arguments = extra_arguments_;
    arguments.insert(arguments.begin(), MERGELOOM_BINARY);
    for (const std::string& a : {std::string("--drive"), "A=" + data_.path().string(),
                                 std::string("--drive"), "B=" + output_.path().string()}) {
      arguments.push_back(a);
    }
    return arguments;
  }
  // A script that runs the program in the pane, recording the terminal's modes before and after
  // and the exit status.
  std::string recording_script(const Script& script = Script()) const {
    std::string command = environment_.empty() ? "" : environment_ + " ";
    for (const auto& a : program()) command += quoted(a) + " ";
    const std::string dir = quoted(work_.path().string());
    const std::string run = "cd " + dir + "\nstty -a > before\necho $$ > pid\n" + before_ + "\n" +
                            command + script.output +
                            " 2> stderr\necho $? > status\nstty -a > after\n" + script.afterwards +
                            "\n";
    if (script.job_control) return "set -m\nsh -c " + quoted(run) + "\nexec sleep 600\n";
    return run + "exec sleep 600\n";
  }
  // The program's process id: the one child of the pane's shell.
  pid_t program_pid() const {
    const std::string shell_pid = without_trailing_newlines(read_file(work_ / "pid"));
    std::string children;
    wait_until([&] {
      children = read_file("/proc/" + shell_pid + "/task/" + shell_pid + "/children");
      return !children.empty();
    });
    return children.empty() ? -1 : std::stoi(children);
  }
  std::string status() const { return without_trailing_newlines(read_file(work_ / "status")); }
  // The program has ended and the script has recorded the modes after it.
  bool ended() const {
    return wait_until([&] { return !status().empty() && !read_file(work_ / "after").empty(); });
  }
  // The terminal's modes as the script recorded them, without the size on their first line.
  std::string modes(const char* when) const {
    const std::string all = read_file(work_ / when);
    return all.substr(std::min(all.find('\n'), all.size()));
  }

  // Runs the program in scripted mode on the same keys, its merge file going into `output`; its
  // printouts are what the pane must show.
  void run_scripted(const std::string& keys, const TempDir& output,
                    std::vector<std::string>& printouts) const {
    std::vector<std::string> arguments = program();
    arguments.back() = "B=" + output.path().string();
    const auto scripted = run_program(arguments, keys);
    ASSERT_EQ(scripted.status, 0);
    printouts = split_printouts(scripted.out);
  }

  // Runs the program in a pane of 80 x 25 and waits for its title screen: `title_` is that screen
  // as scripted mode prints it, `pid_` the program's process id.
  void start_at_title(const Script& script = Script()) {
    title_ = split_printouts(run_program(program(), "").out).at(0);
    pane_.emplace(work_, 80, 25, recording_script(script));
    std::string seen;
    ASSERT_TRUE(pane_->shows(title_, seen)) << seen;
    pid_ = program_pid();
    ASSERT_GT(pid_, 0);
  }

  TempDir data_, output_, work_;
  std::vector<std::string> extra_arguments_;  // the program's options before the drives
  std::string environment_;  // settings before the program in the pane, as the shell writes them
  std::string before_;       // shell commands the pane runs before the program (a ulimit)
  std::string title_;
  std::optional<TmuxPane> pane_;  // gone before the directories it works in
  pid_t pid_ = -1;
};

TEST_F(TmuxTest, ShowsWhatScriptedModePrintsForTheSameKeys) {
  // Title, instructions, a name too long (with a code page byte and a control byte), the name
  // typed with Home and Insert, the drives, the listing.
  const std::vector<std::string> keys = {
      "\r", "\r", "M\x81LLER\x01XXX\r", "AMPLE\x1b[H\x1b[2~S\r", "A\r", "B\r", "\r"};
  std::string all_keys;
  for (const auto& k : keys) all_keys += k;
  TempDir scripted_output;
  std::vector<std::string> printouts;
  ASSERT_NO_FATAL_FAILURE(run_scripted(all_keys, scripted_output, printouts));
  ASSERT_EQ(printouts.size(), keys.size() + 1);
  ASSERT_NE(printouts[3].find("M\u00fcLLER\u263aXXX"), std::string::npos) << printouts[3];

  TmuxPane pane(work_, 80, 25, recording_script());
  std::string seen;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ASSERT_TRUE(pane.shows(printouts[i], seen)) << "screen " << i << " expected:\n"
                                                << printouts[i] << "shown:\n"
                                                << seen;
    if (i == 2) {
      EXPECT_EQ(pane.cursor(), "0,62\n") << "the cursor after the question";
    }
    pane.send(keys[i]);
  }
  ASSERT_TRUE(ended()) << pane.screen();
  EXPECT_EQ(status(), "0");
  EXPECT_EQ(read_file(work_ / "stderr"), "");
  EXPECT_TRUE(pane.shows(printouts.back(), seen)) << "the last screen stays:\n" << seen;
  EXPECT_EQ(pane.cursor(), "23,0\n");
  EXPECT_EQ(read_file(work_ / "after"), read_file(work_ / "before")) << "the terminal's modes";
  EXPECT_EQ(read_file(output_ / "SAMPLE.WP"), read_file(kExamples / "expected" / "SAMPLE.WP"));
}

TEST_F(TmuxTest, UnicodeKeysAreTheirCodePageBytes) {
  // The sample under a name holding e acute (130).
  for (const char* extension : {".HDR", ".DTA"}) {
    fs::copy_file(data_ / (std::string("SAMPLE") + extension),
                  data_ / (std::string("SAMP\x82LE") + extension));
  }
  TempDir scripted_output;
  std::vector<std::string> printouts;
  ASSERT_NO_FATAL_FAILURE(
      run_scripted("\r\rSAMP\x82\x9a\x7fLE\rA\rB\r\r", scripted_output, printouts));
  ASSERT_GE(printouts.size(), 6u);
  const std::string& listing = printouts[5];
  ASSERT_NE(listing.find("\"SAMP\u00e9LE\" database"), std::string::npos) << listing;

  TmuxPane pane(work_, 80, 25, recording_script());
  std::string seen;
  ASSERT_TRUE(pane.shows(printouts[0], seen)) << seen;
  pane.send("\r\rSAMP\u00e9\u00dc");
  EXPECT_TRUE(wait_until([&] { return pane.cursor() == "0,68\n"; })) << "one cell each";
  EXPECT_NE(pane.screen().find("SAMP\u00e9\u00dc\n"), std::string::npos) << pane.screen();
  pane.send("\x7f");
  EXPECT_TRUE(wait_until([&] { return pane.cursor() == "0,67\n"; })) << "one character gone";
  pane.send("LE\rA\rB\r");
  EXPECT_TRUE(pane.shows(listing, seen)) << "expected:\n" << listing << "shown:\n" << seen;
  pane.send("\r");
  ASSERT_TRUE(ended()) << pane.screen();
  EXPECT_EQ(status(), "0");
  // The database was found under its bytes; the new merge file has the name in UTF-8.
  const std::string merge_file = read_file(scripted_output / "SAMP\u00e9LE.WP");
  EXPECT_FALSE(merge_file.empty());
  EXPECT_EQ(read_file(output_ / "SAMP\u00e9LE.WP"), merge_file);
}

// Code page 850: the screen draws its letters, a UTF-8 eth typed in the terminal is its byte, the
// name is found on the disk under its raw bytes or in UTF-8, and the new merge file gets the name
// in UTF-8.
class TmuxCodePageTest : public TmuxTest, public testing::WithParamInterface<const char*> {};

TEST_P(TmuxCodePageTest, ACodePage850TerminalTypesItsLettersAndFindsTheName) {
  extra_arguments_ = {"--codepage", "850"};
  const std::string name = GetParam();
  write_file(data_ / (name + ".HDR"), "\x84\xe1\r\n4\r\n\x90\xd0\xcd\r\n3\r\n\x1a");
  write_file(data_ / (name + ".DTA"), "\x84\xe1x \xd0\xcd\xba\n");
  TempDir scripted_output;
  std::vector<std::string> printouts;
  ASSERT_NO_FATAL_FAILURE(run_scripted("\r\rDAT\xd0\rA\rB\r\r", scripted_output, printouts));
  ASSERT_GE(printouts.size(), 6u);
  const std::string& listing = printouts[5];
  ASSERT_NE(listing.find("\u00e4\u00df = 4"), std::string::npos) << listing;

  TmuxPane pane(work_, 80, 25, recording_script());
  std::string seen;
  ASSERT_TRUE(pane.shows(printouts[0], seen)) << seen;
  pane.send("\r\rDAT\u00f0\rA\rB\r");
  EXPECT_TRUE(pane.shows(listing, seen)) << "expected:\n" << listing << "shown:\n" << seen;
  pane.send("\r");
  ASSERT_TRUE(ended()) << pane.screen();
  EXPECT_EQ(status(), "0");
  EXPECT_EQ(read_file(output_ / "DAT\u00f0.WP"), read_file(scripted_output / "DAT\u00f0.WP"));
  EXPECT_FALSE(read_file(output_ / "DAT\u00f0.WP").empty());
}

INSTANTIATE_TEST_SUITE_P(NameOnTheDisk, TmuxCodePageTest, testing::Values("DAT\xd0", "DAT\u00f0"),
                         [](const auto& info) {
                           return std::string(info.index == 0 ? "RawBytes" : "Utf8");
                         });

TEST_F(TmuxTest, ALongConversionEndsOnTheSameScreenAsInScriptedMode) {
  write_big_database(data_.path());
  const std::string keys = "\r\rBIG\rA\rB\r\r";
  TempDir scripted_output;
  std::vector<std::string> printouts;
  ASSERT_NO_FATAL_FAILURE(run_scripted(keys, scripted_output, printouts));
  ASSERT_FALSE(printouts.empty());

  TmuxPane pane(work_, 80, 25, recording_script());
  pane.send(keys);
  ASSERT_TRUE(ended()) << pane.screen();
  EXPECT_EQ(status(), "0");
  std::string seen;
  EXPECT_TRUE(pane.shows(printouts.back(), seen)) << "expected:\n"
                                                  << printouts.back() << "shown:\n"
                                                  << seen;
  EXPECT_EQ(read_file(output_ / "BIG.WP"), read_file(scripted_output / "BIG.WP"));
}

constexpr char kNoticeAt80x24[] =
    "mergeloom needs a terminal of at least 80 columns and 25 rows; this one is\n"
    "80x24. Enlarge it to go on, or press Ctrl-C to quit.\n";

TEST_F(TmuxTest, ATerminalTooSmallAtTheStartShowsANoticeUntilItIsEnlarged) {
  const std::string title = split_printouts(run_program(program(), "").out).at(0);
  TmuxPane pane(work_, 80, 24, recording_script());
  std::string seen;
  ASSERT_TRUE(pane.shows(kNoticeAt80x24, seen)) << seen;
  pane.tmux("resize-window -x 80 -y 25");
  ASSERT_TRUE(pane.shows(title, seen)) << seen;
  pane.send("\r\rSAMPLE\rA\rB\r\r");
  ASSERT_TRUE(ended()) << pane.screen();
  EXPECT_EQ(status(), "0");
  EXPECT_EQ(read_file(output_ / "SAMPLE.WP"), read_file(kExamples / "expected" / "SAMPLE.WP"));
  EXPECT_EQ(modes("after"), modes("before"));
}

TEST_F(TmuxTest, CtrlCAtTheNoticeIsBreakWithTheTerminalRestored) {
  TmuxPane pane(work_, 80, 24, recording_script());
  std::string seen;
  ASSERT_TRUE(pane.shows(kNoticeAt80x24, seen)) << seen;
  pane.send("\x03");
  ASSERT_TRUE(ended()) << pane.screen();
  EXPECT_EQ(status(), "130");
  EXPECT_EQ(read_file(work_ / "after"), read_file(work_ / "before"));
  EXPECT_EQ(without_trailing_newlines(pane.screen()), "") << "the notice is gone";
}

TEST_F(TmuxTest, ShrinkingAtTheFieldListingShowsTheNoticeThenTheSameListing) {
  const std::string keys = "\r\rSAMPLE\rA\rB\r";
  const std::vector<std::string> printouts = split_printouts(run_program(program(), keys).out);
  ASSERT_GE(printouts.size(), 6u);
  const std::string& listing = printouts[5];
  TmuxPane pane(work_, 80, 25, recording_script());
  pane.send(keys);
  std::string seen;
  ASSERT_TRUE(pane.shows(listing, seen)) << seen;
  pane.tmux("resize-window -x 60 -y 20");
  EXPECT_TRUE(
      pane.shows("mergeloom needs a terminal of at least 80 columns and 25\n"
                 "rows; this one is 60x20. Enlarge it to go on, or press\n"
                 "Ctrl-C to quit.\n",
                 seen))
      << seen;
  pane.tmux("resize-window -x 80 -y 25");
  EXPECT_TRUE(pane.shows(listing, seen)) << seen;
  pane.send("\r");
  ASSERT_TRUE(ended()) << pane.screen();
  EXPECT_EQ(status(), "0");
}

TEST_F(TmuxTest, BreakAtAKeyWaitLeavesTheRowsFromTheCursorDownClean) {
  const std::string last = split_printouts(run_program(program(), "\x03").out).back();
  ASSERT_NO_FATAL_FAILURE(
      start_at_title({.job_control = false, .output = "", .afterwards = "printf 'PROMPT>'"}));
  pane_->send("\x03");
  ASSERT_TRUE(ended()) << pane_->screen();
  EXPECT_EQ(status(), "130");
  // The last screen stays above the cursor (row 24, column 1), where the prompt comes.
  std::size_t above = 0;
  for (int row = 1; row < 24; ++row) above = last.find('\n', above) + 1;
  ASSERT_NE(last.substr(above).find_first_not_of('\n'), std::string::npos)
      << "the last screen has text from the cursor down";
  std::string seen;
  EXPECT_TRUE(pane_->shows(last.substr(0, above) + "PROMPT>\n", seen)) << seen;
}

TEST_F(TmuxTest, KeysFromATerminalWithTheScreenGoingElsewhereAreRefused) {
  TmuxPane pane(work_, 80, 25,
                recording_script({.job_control = false, .output = "> out", .afterwards = ""}));
  ASSERT_TRUE(ended()) << pane.screen();
  EXPECT_EQ(status(), "2");
  EXPECT_EQ(read_file(work_ / "stderr"),
            "mergeloom: standard output is not a terminal: run mergeloom in a terminal, or give "
            "it its keys on standard input for scripted use\n");
  EXPECT_EQ(read_file(work_ / "out"), "");
  EXPECT_EQ(read_file(work_ / "after"), read_file(work_ / "before"));
}

TEST_F(TmuxTest, AStopGivesTheTerminalBackAndTheContinueRedrawsTheWholeScreen) {
  ASSERT_NO_FATAL_FAILURE(start_at_title({.job_control = true, .output = "", .afterwards = ""}));
  std::string seen;
  const std::string tty = pane_->tty();
  const auto modes = [&] { return shell("stty -a -F " + quoted(tty)); };
  EXPECT_NE(modes().find("-icanon"), std::string::npos) << "raw while running";

  ASSERT_EQ(::kill(pid_, SIGTSTP), 0);
  const auto stopped = [&] {
    const std::string stat = read_file("/proc/" + std::to_string(pid_) + "/stat");
    const std::size_t name_end = stat.rfind(')');
    return name_end != std::string::npos && stat.compare(name_end, 4, ") T ") == 0;
  };
  EXPECT_TRUE(wait_until(stopped)) << "stopped";
  EXPECT_TRUE(wait_until([&] { return modes().find(" icanon") != std::string::npos; }))
      << "given back while stopped:\n"
      << modes();
  EXPECT_EQ(modes(), read_file(work_ / "before"));
  write_file(tty, "\x1b[2J\x1b[Hsomething else on the terminal");

  ASSERT_EQ(::kill(pid_, SIGCONT), 0);
  EXPECT_TRUE(pane_->shows(title_, seen)) << "redrawn whole after the continue:\n" << seen;
  EXPECT_NE(modes().find("-icanon"), std::string::npos) << "raw again";

  write_file(tty, "\x1b[2J");
  pane_->tmux("resize-window -x 100 -y 30");
  EXPECT_TRUE(wait_until([&] { return pane_->screen().starts_with(title_.substr(0, 40)); }))
      << "redrawn whole after a change of size:\n"
      << pane_->screen();

  pane_->send("\x03");  // Break at the key wait: the end of the program
  ASSERT_TRUE(ended());
  EXPECT_EQ(status(), "130");
}

TEST_F(TmuxTest, AStopKeyThatDoesNotStopLeavesTheTerminalRawAndRedrawn) {
  ASSERT_NO_FATAL_FAILURE(start_at_title());
  const std::string instructions = split_printouts(run_program(program(), "x").out).at(1);
  const std::string tty = pane_->tty();
  write_file(tty, "\x1b[2J");
  pane_->send("\x1a");  // Ctrl-Z: the kernel discards the stop of an orphaned process group
  std::string seen;
  EXPECT_TRUE(pane_->shows(title_, seen)) << "redrawn whole:\n" << seen;
  EXPECT_NE(shell("stty -a -F " + quoted(tty)).find("-icanon"), std::string::npos) << "raw";
  pane_->send("x");  // taken at once, without Enter, and not echoed
  EXPECT_TRUE(pane_->shows(instructions, seen)) << seen;
}

// Past the file-size limit the merge file is a full disk in the terminal too: the disk-full
// dialog, not the end of the program by the limit's signal.
TEST_F(TmuxTest, TheFileSizeLimitIsTheDiskFullDialog) {
  write_big_database(data_.path());
  before_ = "ulimit -f 20";
  TmuxPane pane(work_, 80, 25, recording_script());
  pane.send("\r\rBIG\rA\rB\r\r");
  EXPECT_TRUE(wait_until([&] {
    return pane.screen().find("Insufficient disk space.") != std::string::npos || !status().empty();
  }));
  EXPECT_NE(pane.screen().find("     Press any key to resume."), std::string::npos)
      << pane.screen();
  pane.send("\x03");  // Break at the dialog's key wait
  ASSERT_TRUE(ended()) << pane.screen();
  EXPECT_EQ(status(), "130");
  EXPECT_NE(read_file(work_ / "stderr").find("BIG.WP: File too large"), std::string::npos)
      << read_file(work_ / "stderr");
  EXPECT_EQ(read_file(work_ / "after"), read_file(work_ / "before")) << "the terminal's modes";
  EXPECT_EQ(read_file(output_ / "BIG.WP").size() % kBlockSize, 0u) << "whole blocks";
}

TEST_F(TmuxTest, AFatalSignalGivesTheTerminalBackBeforeTheProgramDies) {
  ASSERT_NO_FATAL_FAILURE(start_at_title());
  ASSERT_EQ(::kill(pid_, SIGQUIT), 0);
  ASSERT_TRUE(ended());
  EXPECT_EQ(status(), std::to_string(128 + SIGQUIT)) << "ended by the signal itself";
  EXPECT_EQ(read_file(work_ / "after"), read_file(work_ / "before"));
}

// A termination, a hangup or an interrupt sent from outside is a Break: the screen so far, a
// line end and *Break* stay in view, the terminal is given back, the status is 130.
TEST_F(TmuxTest, ATerminationHangupOrInterruptIsABreak) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    ASSERT_NO_FATAL_FAILURE(start_at_title());
    ASSERT_EQ(::kill(pid_, signal_number), 0);
    ASSERT_TRUE(ended()) << signal_number;
    EXPECT_EQ(status(), "130") << signal_number;
    EXPECT_EQ(read_file(work_ / "after"), read_file(work_ / "before")) << signal_number;
    EXPECT_EQ(read_file(work_ / "stderr"), "") << signal_number;
    // As Ctrl-C at the title ends it: the last screen above the cursor (row 24), clean below.
    const std::string last = split_printouts(run_program(program(), "\x03").out).back();
    std::size_t above = 0;
    for (int row = 1; row < 24; ++row) above = last.find('\n', above) + 1;
    const std::string expected = last.substr(0, above);
    std::string seen;
    EXPECT_TRUE(pane_->shows(expected, seen)) << signal_number << ":\n" << seen;
    pane_.reset();
    fs::remove(work_ / "status");
    fs::remove(work_ / "after");
  }
}

// The memory used up halfway through the dialog (a library loaded with LD_PRELOAD refuses the
// record window at the start of the conversion): the terminal is given back, the screen so far
// stays with the cursor on a clean row below it, and one plain line goes to standard error.
TEST_F(TmuxTest, RunningOutOfMemoryGivesTheTerminalBackAndSaysSoOnOneLine) {
  if (kAddressSanitizer) GTEST_SKIP() << kSanitizerKeepsItsMalloc;
  environment_ = std::string("LD_PRELOAD=") + quoted(FAIL_ALLOC_SHIM) +
                 " FAIL_ALLOC_FROM=" + std::to_string(kBatchBytes - kBatchBytes / 4);
  ASSERT_NO_FATAL_FAILURE(start_at_title());
  pane_->send("\r\rSAMPLE\rA\rB\r\r");
  ASSERT_TRUE(ended()) << pane_->screen();
  EXPECT_EQ(status(), "1");
  EXPECT_EQ(read_file(work_ / "stderr"), "mergeloom: out of memory\n");
  EXPECT_EQ(read_file(work_ / "after"), read_file(work_ / "before")) << "the terminal's modes";
  const std::string cursor = pane_->cursor();
  EXPECT_EQ(cursor.substr(cursor.find(',')), ",0\n") << "at the start of a row";
  EXPECT_NE(pane_->screen().find("Press any key to continue"), std::string::npos)
      << "the screen so far stays";
}

}  // namespace
}  // namespace mergeloom
