// Runs of the built program on real files and pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#include "common_names.h"
#include "scratch_directory.h"

namespace {

namespace fs = std::filesystem;

using text_tests::Result;

// Fixture for running the built program as a shell would. Its read and write, called with a file
// name, work on files in the scratch directory; they hide the system calls of the same names, so
// the pipe test below has to spell those ::read and ::write.
class Binary : public text_tests::InScratchDirectory<> {
 protected:
  Binary() : InScratchDirectory("text_binary") {}

  // Runs a shell command in the test's directory; $TEXT is the program.
  Result shell(const std::string& command) {
    // The parts are joined with && so that nothing runs outside the scratch directory when cd
    // fails. TEXT is a plain shell variable, expanded by the same shell, so commands write "$TEXT"
    // in double quotes. When the command is a pipeline, the status that comes back is that of its
    // last part.
    return text_tests::run_shell("cd '" + dir_.string() + "' && TEXT='" + TEXT_BINARY + "' && " +
                                 command);
  }
};

TEST_F(Binary, FileModeOnARealFile) {
  write("in.txt", "  say 'a  b'  \r\nlast  ");
  const Result r = shell("\"$TEXT\" -rtuq in.txt out.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // The two leading blanks shrink to one, the quoted part keeps its case and both blanks, and
  // trailing blanks go. The last line had no line end and gets none, just the end-of-file mark
  // 0x1a.
  EXPECT_EQ(read("out.txt"), " SAY 'a  b'\r\nLAST\x1a");
}

// A parent that hands over non-blocking pipes (as some runtimes do): the filter waits for its
// input and for room in its output, and only the end of the input ends it.
TEST_F(Binary, FilterModeWaitsOnNonBlockingPipes) {
  // The child reads from in and writes to out; the parent holds the opposite ends.
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  // Only the child's two ends become non-blocking. The flag belongs to the open pipe end, so it
  // survives dup2 and exec, while the parent's own reads and writes still block.
  for (int fd : {in[0], out[1]}) ASSERT_EQ(::fcntl(fd, F_SETFL, O_NONBLOCK), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    // The copies on 0 and 1 stay open. If in[1] stayed open here, the child would hold a write end
    // of its own input and would wait for an end that cannot come.
    for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
    ::execl(TEXT_BINARY, TEXT_BINARY, "-fu", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  ::close(in[0]);
  ::close(out[1]);
  // More than a pipe holds, handed over late and in pieces, and taken late.
  std::string lines;
  while (lines.size() < 1024 * 1024) lines += "ab cd\r\n";
  // Feeding needs its own thread: with both pipes full, a parent that wrote everything before
  // reading would wait for the child while the child waited for it. The first delay lets the
  // filter meet an empty input.
  std::thread feeder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The text is 149797 lines of 7 bytes, 1048579 in all, so 256 pieces of 4096 bytes go out and
    // then one of 3. As 4096 is one more than a multiple of 7, the cut moves one byte along the
    // line with each piece and also falls between CR and LF.
    for (std::size_t at = 0; at < lines.size(); at += 4096) {
      const std::size_t n = std::min<std::size_t>(4096, lines.size() - at);
      if (::write(in[1], lines.data() + at, n) != static_cast<ssize_t>(n)) break;
    }
    ::close(in[1]);
  });
  // Nobody reads during this pause, so the output pipe can fill up and the filter has to wait for
  // room.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::string got;
  char chunk[65536];
  ssize_t n;
  // The read returns 0 once the last write end is closed. That is why the parent closed its copy
  // of out[1] above; otherwise this loop would not end.
  while ((n = ::read(out[0], chunk, sizeof chunk)) > 0)
    got.append(chunk, static_cast<std::size_t>(n));
  ::close(out[0]);
  // The join comes before the next ASSERT, which returns from the test on failure: destroying a
  // thread that is still joinable ends the whole test program.
  feeder.join();
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string expected;
  while (expected.size() < lines.size()) expected += "AB CD\r\n";
  // The one byte more is the end-of-file mark. The texts are compared with EXPECT_TRUE so that a
  // difference does not print megabytes.
  EXPECT_EQ(got.size(), expected.size() + 1);
  EXPECT_TRUE(got == expected + "\x1a") << "the output differs";
}

TEST_F(Binary, FilterModeInAPipe) {
  // od turns control bytes into visible text, and the expected bytes go through the same od, so
  // its layout does not matter. The doubled backslashes leave the escapes for the shell's printf
  // to resolve.
  const Result r = shell("printf 'ab\\r\\nc d\\r\\nxy' | \"$TEXT\" -fud | od -An -c");
  EXPECT_EQ(r.status, 0);
  const Result expected = shell("printf 'AB\\r\\nCD\\r\\nXY\\032' | od -An -c");
  EXPECT_EQ(r.out, expected.out);
}

// The end of a file or pipe without an end-of-file mark ends the last line, not the text.
TEST_F(Binary, FilterModeKeepsTheTextAfterTheLastLineEnd) {
  struct Case {
    const char* printed;  // printf's format of the input
    const char* letters;
    const char* expected;
  };
  // In the second case the unfinished "cd" is kept and followed directly by the mark. In the third
  // a mark stands inside the input: what follows it is dropped, and so is the unfinished "cd"
  // before it.
  for (const Case& c : {Case{"a  b\\nc\\n", "-fr", "a b\\r\\nc\\r\\n\\032"},
                        Case{"ab\\r\\ncd", "-fu", "AB\\r\\nCD\\032"},
                        Case{"ab\\r\\ncd\\032ef\\r\\n", "-fu", "AB\\r\\n\\032"}}) {
    write("in.txt", shell(std::string("printf '") + c.printed + "'").out);
    const Result piped = shell(std::string("cat in.txt | \"$TEXT\" ") + c.letters + " | od -An -c");
    const Result from_file = shell(std::string("\"$TEXT\" ") + c.letters + " < in.txt | od -An -c");
    const std::string expected = shell(std::string("printf '") + c.expected + "' | od -An -c").out;
    EXPECT_EQ(piped.out, expected) << c.printed;
    EXPECT_EQ(from_file.out, expected) << c.printed;
  }
}

// The filter keeps every byte above 127 and ends a line at a lone LF as at CR LF.
TEST_F(Binary, FilterModeTakesUnixTextWithHighBytes) {
  // Only trailing blanks go with t: "  x  " becomes "  x", with its indent kept.
  const Result r =
      shell("printf 'caf\\202 \\320\\232\\374\\n  x  \\n' | \"$TEXT\" -ft | od -An -c");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, shell("printf 'caf\\202 \\320\\232\\374\\r\\n  x\\r\\n\\032' | od -An -c").out);
  const Result upper = shell("printf 'a\\232b\\215c\\212d\\nlast' | \"$TEXT\" -fu | od -An -c");
  EXPECT_EQ(upper.out, shell("printf 'A\\232B\\215C\\212D\\r\\nLAST\\032' | od -An -c").out);
}

// A zero byte loses nothing after it in filter mode and the host's modes; file mode without
// host options keeps the DOS rule, where the zero ends its line's text.
TEST_F(Binary, AZeroByteIsACharacterExceptInPlainFileMode) {
  const Result unix_filter = shell("printf 'a\\0b\\r\\nc\\r\\n' | \"$TEXT\" --unix -f | od -An -c");
  EXPECT_EQ(unix_filter.out, shell("printf 'a\\0b\\nc\\n' | od -An -c").out);
  const Result filter = shell("printf 'a\\0b\\r\\nc' | \"$TEXT\" -fu | od -An -c");
  EXPECT_EQ(filter.out, shell("printf 'A\\0B\\r\\nC\\032' | od -An -c").out);
  write("z.txt", std::string("a\0b \r\nc\r\n", 9));
  EXPECT_EQ(shell("\"$TEXT\" --in-place --force -t z.txt").status, 0);
  EXPECT_EQ(read("z.txt"), std::string("a\0b\r\nc\r\n\x1a", 9));
  EXPECT_EQ(shell("\"$TEXT\" -t z.txt dos.txt").status, 0);
  EXPECT_EQ(read("dos.txt"), "ac\r\n\x1a");
}

// A failed open keeps its line on standard output and gives its cause on standard error.
TEST_F(Binary, AFailedOpenSaysWhy) {
  write("L.TXT", "x\r\n");
  struct Case {
    std::string command;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"-t L.TXT L.TXT", "Cannot open L.TXT for output.\r\n",
       "Cannot open L.TXT: input and output are the same file.\r\n"},
      {"-t /tmp o", "Cannot open /tmp for input.\r\n", "Cannot open /tmp: Is a directory.\r\n"},
      {"-t L.TXT none/o", "Cannot open none/o for output.\r\n",
       "Cannot open none/o: No such file or directory.\r\n"},
      {"-t \"$(printf 'a\\033]2;x\\007')\" o", "Cannot open a\\033]2;x\\007 for input.\r\n",
       "Cannot open a\\033]2;x\\007: No such file or directory.\r\n"},
  };
  for (const Case& c : cases) {
    // Standard error goes to a file so that the two streams can be checked apart. In the last case
    // the shell's printf puts a real ESC and BEL into the name, and both messages must show them
    // as the visible text \033 and \007.
    const Result r = shell("\"$TEXT\" " + c.command + " 2>err.txt");
    EXPECT_EQ(r.status, 1) << c.command;
    EXPECT_EQ(r.out, c.out) << c.command;
    EXPECT_EQ(read("err.txt"), c.err) << c.command;
  }
  // The first case named this file as its output too, so the refusal has to come before the file
  // is emptied.
  EXPECT_EQ(read("L.TXT"), "x\r\n");
}

// --unix and then plain text give back the cleaned DOS file; --utf8 writes what iconv writes for
// the page.
TEST_F(Binary, UnixTextAndBack) {
  write("dos.txt", "  a b  \r\n\tc\r\n\x1a");
  EXPECT_EQ(shell("\"$TEXT\" -t dos.txt clean.txt").status, 0);
  EXPECT_EQ(shell("\"$TEXT\" --unix clean.txt unix.txt").status, 0);
  // Unix text has LF line ends and no end-of-file mark. The next step has to put both the CRs and
  // the mark back to match clean.txt.
  EXPECT_EQ(read("unix.txt"), "  a b\n\tc\n");
  EXPECT_EQ(shell("\"$TEXT\" -q unix.txt back.txt").status, 0);
  EXPECT_EQ(read("back.txt"), read("clean.txt"));
  EXPECT_EQ(shell("\"$TEXT\" --unix -ft < dos.txt").out, "  a b\n\tc\n");
}

TEST_F(Binary, Utf8IsWhatIconvWritesForEveryPage) {
  std::string high;
  for (int c = 128; c < 256; ++c) high += static_cast<char>(c);
  write("high.txt", high + "\r\n");
  write("high.raw", high + "\n");
  int compared = 0;
  for (const text::CodePage& code_page : text::all_code_pages()) {
    const std::string page = std::to_string(code_page.number());
    const Result iconv =
        shell("iconv -f " + std::string(code_page.iconv_name()) + " -t UTF-8 high.raw 2>/dev/null");
    if (iconv.status != 0) {
      std::cout << "iconv lacks " << code_page.iconv_name() << ": its UTF-8 is not compared\n";
      continue;
    }
    const Result text = shell("\"$TEXT\" --unix --utf8 --codepage " + page + " high.txt out.txt");
    EXPECT_EQ(text.status, 0) << page;
    EXPECT_TRUE(read("out.txt") == iconv.out) << "page " << page;
    ++compared;
  }
  if (compared == 0) GTEST_SKIP() << "iconv knows none of the DOS code pages here";
}

TEST_F(Binary, ALargeFileComesThroughWhole) {
  std::string big;
  for (int i = 0; big.size() < 600000; ++i) big += "line  " + std::to_string(i) + " \t x\r\n";
  write("big.txt", big);
  EXPECT_EQ(shell("\"$TEXT\" -r big.txt out.txt").status, 0);
  EXPECT_EQ(shell("cat big.txt | \"$TEXT\" -fr > piped.txt").status, 0);
  const std::string file_out = read("out.txt");
  const std::string pipe_out = read("piped.txt");
  // back() on an empty string is undefined, so an empty result has to stop the test here.
  ASSERT_FALSE(file_out.empty());
  EXPECT_EQ(file_out.back(), '\x1a');
  EXPECT_EQ(file_out, pipe_out);
  EXPECT_EQ(file_out.substr(0, 16), "line 0 x\r\nline 1");
}

TEST_F(Binary, TheUsageScreenGoesToStandardErrorWithStatusOne) {
  // The order of the redirections matters: standard error takes over the pipe first, and only then
  // is standard output thrown away. The first line is 37 characters plus CR LF, hence 39 bytes.
  const Result r = shell("\"$TEXT\" 2>&1 >/dev/null | head -c 39 | od -An -c");
  // A second run without a pipe, because the status of the one above is od's.
  const Result status = shell("\"$TEXT\" 2>/dev/null");
  EXPECT_EQ(status.status, 1);
  const Result expected = shell("printf 'TEXT, version 2.0, a DOS text filter.\\r\\n' | od -An -c");
  EXPECT_EQ(r.out, expected.out);
}

TEST_F(Binary, RefusesOneFileAsInputAndOutput) {
  write("same.txt", "keep\r\n");
  const Result r = shell("\"$TEXT\" -u same.txt ./SAME.TXT 2>err.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Cannot open ./SAME.TXT for output.\r\n");
  EXPECT_EQ(read("err.txt"), "Cannot open ./SAME.TXT: input and output are the same file.\r\n");
  EXPECT_EQ(read("same.txt"), "keep\r\n");

  // The console's handles and the standard streams' words are resolved too.
  const Result console_in = shell("\"$TEXT\" -u CON same.txt < same.txt");
  // CON as input stands for standard input, which the shell has opened on same.txt.
  EXPECT_EQ(console_in.status, 1);
  EXPECT_EQ(console_in.out, "Cannot open same.txt for output.\r\n");
  // The shell opens with >> because > would empty the file before the program starts. Standard
  // output is the file itself here, so both message lines are expected on standard error, and the
  // last check of this test shows that none landed in the file.
  const Result console_out = shell("\"$TEXT\" -u same.txt CON 2>&1 >> same.txt");
  EXPECT_EQ(console_out.status, 1);
  EXPECT_EQ(console_out.out,
            "Cannot open CON for output.\r\nCannot open CON: input and output are the same "
            "file.\r\n");
  // The quotes keep these words from the shell; the program itself acts on them.
  const Result words = shell("\"$TEXT\" -fu '<same.txt' '>same.txt' 2>&1");
  EXPECT_EQ(words.status, 1);
  EXPECT_EQ(words.out,
            "Cannot open same.txt for output.\r\nCannot open same.txt: input and output are the "
            "same file.\r\n");
  const Result streams = shell("\"$TEXT\" -fu < same.txt 2>&1 >> same.txt");
  EXPECT_EQ(streams.status, 1);
  EXPECT_EQ(streams.out,
            "Cannot open standard output for output.\r\nCannot open standard output: input and "
            "output are the same file.\r\n");
  EXPECT_EQ(read("same.txt"), "keep\r\n");
}

TEST_F(Binary, DeletingBlanksKeepsAccentedLetters) {
  write("in.txt",
        "Caf\xc3\xa9  cr\xc3\xa8me\r\n"
        "\"\x82t\x82 \x81\" \xc4\xc4\r\n");
  EXPECT_EQ(shell("\"$TEXT\" -d in.txt d.txt && \"$TEXT\" -dq in.txt dq.txt").status, 0);
  // The literals are split after \xa9 because the c that follows would be read as another hex
  // digit.
  EXPECT_EQ(read("d.txt"),
            "Caf\xc3\xa9"
            "cr\xc3\xa8me\r\n\"\x82t\x82\x81\"\xc4\xc4\r\n\x1a");
  // With q the blank between the double quotes stays, while the two blanks outside them still go.
  EXPECT_EQ(read("dq.txt"),
            "Caf\xc3\xa9"
            "cr\xc3\xa8me\r\n\"\x82t\x82 \x81\"\xc4\xc4\r\n\x1a");
}

TEST_F(Binary, LongPathsAreOpenedWhole) {
  // 40 characters each; their first 15 characters name a file of their own.
  const std::string in = "quarterly/reports/unix_report_in.txt0123";
  const std::string out = "quarterly/reports/unix_report_out.txt012";
  ASSERT_EQ(in.size(), 40u);
  ASSERT_EQ(out.size(), 40u);
  fs::create_directories(dir_ / "quarterly/reports");
  write(in, "long name\r\n");
  // This is the 15-character beginning that both long names share. A name cut to that length would
  // read this file as input or overwrite it, and the checks below would show either.
  write("quarterly/repor", "not this one\r\n");
  const Result r = shell("\"$TEXT\" -u " + in + " " + out);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read(out), "LONG NAME\r\n\x1a");
  EXPECT_EQ(read("quarterly/repor"), "not this one\r\n");
  const Result missing = shell("\"$TEXT\" -u " + in + "x " + out);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "Cannot open " + in + "x for input.\r\n");
}

TEST_F(Binary, HelpAndVersionAloneGoToStandardOutput) {
  const Result help = shell("\"$TEXT\" --help 2>/dev/null");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("TEXT, version 2.0")) << help.out;
  EXPECT_NE(help.out.find("\n    q - do not alter text within single or double quotes\n"),
            std::string::npos);
  EXPECT_EQ(help.out.find('\r'), std::string::npos);
  const Result version = shell("\"$TEXT\" --version 2>/dev/null");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("text ")) << version.out;
  EXPECT_NE(version.out.find("MIT License"), std::string::npos);
  const Result full = shell("\"$TEXT\" --version > /dev/full 2>&1");
  EXPECT_EQ(full.status, 1);

  // -h alone is --help; --help among the options answers alone, and no file is touched.
  const Result short_help = shell("\"$TEXT\" -h 2>/dev/null");
  EXPECT_EQ(short_help.status, 0);
  EXPECT_EQ(short_help.out, help.out);
  write("in.txt", "  a\r\n");
  EXPECT_EQ(shell("\"$TEXT\" --help in.txt out.txt").out, help.out);
  EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
}

// A word with two dashes that the host does not know, where the options are read, changes
// nothing: one line, status 2, before any file is opened, created or emptied.
TEST_F(Binary, AnUnknownOptionIsRefusedInEveryMode) {
  const std::string text = "Hello World  \r\n\x1a";
  write("k.txt", text);
  write("o.txt", "old");
  for (const char* words : {"--in-place --verbose k.txt", "--verbose k.txt o.txt",
                            "--in-place --quiet -t k.txt", "--unix '>o.txt' --verbose -f"}) {
    const Result r = shell("\"$TEXT\" " + std::string(words) + " 2>&1 < k.txt");
    EXPECT_EQ(r.status, 2) << words;
    EXPECT_TRUE(r.out.starts_with("text: unknown option '--")) << r.out;
    EXPECT_TRUE(r.out.ends_with("' (see --help)\n")) << r.out;
    EXPECT_EQ(read("k.txt"), text) << words;
    EXPECT_EQ(read("o.txt"), "old") << words;
  }
  // In a name's place any name is taken; "--" ends the options before the files in place.
  write("--n.txt", text);
  EXPECT_EQ(shell("\"$TEXT\" -t --n.txt o.txt").status, 0);
  EXPECT_EQ(read("o.txt"), "Hello World\r\n\x1a");
  write("-x.txt", text);
  const Result ended = shell("\"$TEXT\" --in-place -t -- -x.txt 2>&1");
  EXPECT_EQ(ended.status, 0) << ended.out;
  EXPECT_EQ(read("-x.txt"), "Hello World\r\n\x1a");
}

TEST_F(Binary, ADirectoryCannotBeOpenedForInput) {
  const Result r = shell("mkdir sub && \"$TEXT\" -u sub out.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Cannot open sub for input.\r\n");
  // A failed input must not leave an empty output file behind.
  EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
}

TEST_F(Binary, FindsFilesWhoseNameDiffersInCase) {
  write("Mixed.Txt", "abc\n");
  write("old.OUT", "old contents");
  const Result r = shell("\"$TEXT\" -u c:MIXED.TXT OLD.out");
  EXPECT_EQ(r.status, 0);
  // The drive prefix is ignored and both names find the existing files. The 6 new bytes replace
  // the 12 old ones completely, with no rest of the old text after them.
  EXPECT_EQ(read("old.OUT"), "ABC\r\n\x1a");
  EXPECT_FALSE(fs::exists(dir_ / "OLD.out"));
}

TEST_F(Binary, AFullDiskIsReported) {
  write("in.txt", "abc\r\n");
  const Result r = shell("\"$TEXT\" -u in.txt /dev/full 2>&1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "text: /dev/full: No space left on device\r\n");
  const Result piped = shell("printf 'x\\r\\n' | \"$TEXT\" -fu > /dev/full 2>err.txt");
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(read("err.txt"), "text: standard output: No space left on device\r\n");
}

// A write past the file-size limit fails as a full disk does: reported, status 1.
TEST_F(Binary, AFileSizeLimitIsAFailedWrite) {
  std::string big;
  while (big.size() < 300000) big += "a line of text\r\n";
  write("big.txt", big);
  const Result r = shell("(ulimit -f 100; \"$TEXT\" -u big.txt out.txt 2>&1)");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "text: out.txt: File too large\r\n");
  EXPECT_EQ(read("out.txt").size(), 100u * 512u);
  const Result piped = shell("(ulimit -f 100; \"$TEXT\" -fu < big.txt > piped.txt 2>err.txt)");
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(read("err.txt"), "text: standard output: File too large\r\n");
}

TEST_F(Binary, StandardStreamWordsRedirect) {
  write("in.txt", "abc\r\n");
  const Result r = shell("\"$TEXT\" -fu '>out.txt' < in.txt | od -An -c");
  EXPECT_EQ(r.status, 0);
  // The lines follow the program's own redirection to out.txt, but the end-of-file mark goes to
  // the standard output the shell gave it, which is all that od sees.
  EXPECT_EQ(read("out.txt"), "ABC\r\n");
  EXPECT_EQ(r.out, shell("printf '\\032' | od -An -c").out);
  EXPECT_EQ(shell("\"$TEXT\" -fu '<missing.txt' '>made.txt' 2>&1").out,
            "Can't open stdin file\r\nCannot open missing.txt: No such file or directory.\r\n");
  // The output word is carried out even though the input word failed.
  EXPECT_TRUE(fs::exists(dir_ / "made.txt"));
}

// The shim of FAIL_CLOSE_SHIM makes the close of a file whose path ends with a chosen text fail.
class FailedClose : public Binary {
 protected:
  void SetUp() override {
    Binary::SetUp();
    // An empty suffix makes no close fail, so this run only asks whether the library speaks up.
    // The loader runs a program even when it cannot preload a library, so the missing line is the
    // sign to skip. The status is not looked at.
    const Result probe = shell(preloaded("") + "FAIL_CLOSE_PROBE=1 \"$TEXT\" 2>&1 >/dev/null");
    if (probe.out.find("fail_close loaded") == std::string::npos) {
      GTEST_SKIP() << "the close-failing library " << FAIL_CLOSE_SHIM
                   << " cannot be loaded into the program here";
    }
  }
  // The environment that makes the close of a file ending in suffix fail with EIO. A program
  // built with AddressSanitizer is told to accept a library loaded before its runtime.
  static std::string preloaded(const std::string& suffix) {
    // These assignments stand directly before the program, so the library is loaded into that one
    // command and not into the shell or other parts of a pipeline. Options already in ASAN_OPTIONS
    // are kept, joined by a colon.
    return "LD_PRELOAD='" FAIL_CLOSE_SHIM "' FAIL_CLOSE_SUFFIX='" + suffix +
           "' ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" ";
  }
};

TEST_F(FailedClose, OfTheOutputFileIsAFailedWrite) {
  write("in.txt", "abc\r\n");
  const Result r = shell(preloaded("/out.txt") + "\"$TEXT\" -u in.txt out.txt 2>&1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "text: out.txt: Input/output error\r\n");
  EXPECT_EQ(read("out.txt"), "ABC\r\n\x1a");
}

TEST_F(FailedClose, OfStandardOutputIsAFailedWrite) {
  write("in.txt", "abc\r\n");
  for (const char* redirect : {"> out.txt", "'>lines.txt' > out.txt"}) {
    const Result r =
        shell(preloaded("/out.txt") + "\"$TEXT\" -fu " + redirect + " < in.txt 2>err.txt");
    EXPECT_EQ(r.status, 1) << redirect;
    EXPECT_EQ(read("err.txt"), "text: standard output: Input/output error\r\n");
  }
  const Result fine = shell(preloaded("/other.txt") + "\"$TEXT\" -fu < in.txt > out.txt");
  EXPECT_EQ(fine.status, 0);
  EXPECT_EQ(read("out.txt"), "ABC\r\n\x1a");
  const Result version = shell(preloaded("/out.txt") + "\"$TEXT\" --version > out.txt 2>err.txt");
  EXPECT_EQ(version.status, 1);
  EXPECT_EQ(read("err.txt"), "text: standard output: Input/output error\n");
}

// A standard handle closed at the start gets the null device, so that no file lands on it.
TEST_F(Binary, ClosedStandardHandlesGetTheNullDevice) {
  write("a.txt", "abc\r\n");
  // Closing standard output frees descriptor 1, and the next file opened would get that number.
  // Were that r.txt, the mark written to standard output would end up in it.
  const Result r = shell("\"$TEXT\" -fu '>r.txt' < a.txt >&-");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read("r.txt"), "ABC\r\n") << "the end-of-file mark goes to the null device";
  // With standard input closed, the file of a < word is not what the direct path reads.
  const Result in = shell("\"$TEXT\" -fu '<a.txt' <&- | od -An -c");
  EXPECT_EQ(in.status, 0);
  // The null device is empty, so only the mark comes out and nothing of a.txt.
  EXPECT_EQ(in.out, shell("printf '\\032' | od -An -c").out);
}

}  // namespace
