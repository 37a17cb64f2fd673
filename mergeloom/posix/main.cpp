// Wires the host to the converter: the command line, the host's disk and drives, the screen,
// and the terminal or scripted console, then the run.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "batch.h"
#include "batch_failure.h"
#include "drives.h"
#include "exit_status.h"
#include "info.h"
#include "options.h"
#include "posix_output_directory.h"
#include "posix_storage.h"
#include "run.h"
#include "screen.h"
#include "scripted.h"
#include "signals.h"
#include "standard_descriptors.h"
#include "standard_output.h"
#include "terminal.h"

namespace {

using mergeloom::Options;

void print_problem(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
}

void print_output_problem(int host_error) {
  print_problem("mergeloom: standard output: " + mergeloom::host_cause(host_error));
}

// What the program writes to standard output is part of its result: standard output that cannot
// be written or closed fails a run that would have succeeded, with one line that says why (unless
// `reported`: the run has said so already).
int with_standard_output_checked(int status, mergeloom::StandardOutput& output, bool reported) {
  if (output.close()) return status;
  if (!reported) print_output_problem(output.host_error());
  return status == mergeloom::kExitCompleted ? mergeloom::kExitFailed : status;
}

constexpr mergeloom::StandardOutput::ClosedPipe kClosedPipeFails =
    mergeloom::StandardOutput::ClosedPipe::kFails;

int print_to_stdout(const std::string& text) {
  mergeloom::StandardOutput output(dostools::host::was_closed_at_start(STDOUT_FILENO),
                                   kClosedPipeFails);
  std::ostream out(&output);
  out << text;
  return with_standard_output_checked(mergeloom::kExitCompleted, output, false);
}

constexpr char kOutputNotATerminal[] =
    "mergeloom: standard output is not a terminal: run mergeloom in a terminal, or give it its "
    "keys on standard input for scripted use";

// In the dialog an interrupt, a hangup or a termination ends the run as Ctrl-Break does: the
// merge file is closed whole and the terminal given back.
int run_in_terminal(mergeloom::Screen& screen, mergeloom::Drives& drives,
                    const mergeloom::CodePage& page, std::vector<std::string>& hints) {
  mergeloom::break_signals::catch_them(false);
  mergeloom::TerminalConsole console(screen, STDIN_FILENO, STDOUT_FILENO,
                                     mergeloom::keyboard_encoding_of_locale(), page);
  return mergeloom::run_converter(screen, console, drives, mergeloom::kBatchBytes, &hints);
}

int run_scripted(mergeloom::Screen& screen, mergeloom::Drives& drives,
                 const mergeloom::CodePage& page, std::vector<std::string>& hints) {
  // The printouts only report; a reader that stops reading them must not cut the conversion
  // short and leave the merge file without its end.
  mergeloom::ignored_signals::ignore_broken_pipes();
  mergeloom::break_signals::catch_them(false);
  mergeloom::ScriptedConsole console(screen, STDIN_FILENO, STDOUT_FILENO, page);
  return mergeloom::run_converter(screen, console, drives, mergeloom::kBatchBytes, &hints);
}

// With --stdout the output is standard output: a file there is synced as every output is; a
// pipe, a terminal or a socket, which cannot be synced, is no failure.
int with_standard_output_synced(int status, mergeloom::StandardOutput& output) {
  if (output.pubsync() != 0) return status;  // the failure is the close's to report
  if (::fsync(STDOUT_FILENO) == 0) return status;
  const int error = errno;
  if (error == EINVAL || error == ENOTSUP || error == EROFS) return status;
  print_output_problem(error);
  return mergeloom::kExitFailed;
}

// Batch mode: no screen; what it reports goes to standard output and standard error. With
// --stdout the output itself goes to standard output: a reader that stops reading it ends the
// program as it ends any filter, while a reader that stops reading the report alone lets every
// database be converted.
int run_batch(const Options& options) {
  mergeloom::ignored_signals::ignore_broken_pipes();
  // Ctrl-C, a hangup or a termination: the run stops at its next step and leaves the output of
  // the database in hand as it was.
  mergeloom::break_signals::catch_them(true);
  const bool to_stdout = options.batch.to_stdout;
  const bool closed = dostools::host::was_closed_at_start(STDOUT_FILENO);
  if (to_stdout && closed) {
    print_output_problem(EBADF);
    return mergeloom::kExitFailed;
  }
  mergeloom::StandardOutput output(
      closed, to_stdout ? mergeloom::StandardOutput::ClosedPipe::kEndsRun : kClosedPipeFails);
  std::ostream out(&output);
  mergeloom::PosixStorage storage;
  dostools::PosixOutputDirectory outputs(mergeloom::kTemporaryNames);
  int status = mergeloom::run_batch(storage, outputs, options.batch, out, std::cerr,
                                    &mergeloom::break_signals::flag());
  // The output's own failure is a database's failure line already.
  const bool reported = to_stdout && output.host_error() != 0;
  if (to_stdout && status == mergeloom::kExitCompleted) {
    status = with_standard_output_synced(status, output);
  }
  return with_standard_output_checked(status, output, reported);
}

// Info mode: a listing of each database, nothing converted.
int run_info(const Options& options) {
  mergeloom::StandardOutput output(dostools::host::was_closed_at_start(STDOUT_FILENO),
                                   kClosedPipeFails);
  std::ostream out(&output);
  mergeloom::PosixStorage storage;
  const int status = mergeloom::run_info(storage, options.info, *options.code_page, out, std::cerr);
  return with_standard_output_checked(status, output, false);
}

int run(const Options& options) {
  mergeloom::PosixStorage storage;
  mergeloom::Drives drives(storage, options.code_page);
  for (const auto& [letter, directory] : options.drives) drives.map_drive(letter, directory);
  mergeloom::Screen screen;
  // Terminal mode when standard input and output are both terminals, scripted mode when
  // standard input is not one; keys from a terminal with the screen going elsewhere are refused.
  if (::isatty(STDIN_FILENO) && !::isatty(STDOUT_FILENO)) {
    print_problem(kOutputNotATerminal);
    return mergeloom::kExitUsage;
  }
  std::vector<std::string> hints;
  const int status = ::isatty(STDIN_FILENO)
                         ? run_in_terminal(screen, drives, *options.code_page, hints)
                         : run_scripted(screen, drives, *options.code_page, hints);
  // With the terminal restored: what the screens could not say, and what the DOS error number
  // could not say about the merge file.
  for (const std::string& hint : hints) print_problem("mergeloom: " + hint);
  if (status != mergeloom::kExitCompleted && !storage.plain_cause().empty()) {
    print_problem("mergeloom: " + mergeloom::shown_path(storage.plain_cause()));
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file-size limit fails with EFBIG, as a full disk does, instead of ending
  // the program with the file cut short.
  mergeloom::ignored_signals::ignore_file_size_limit();
  if (!dostools::host::open_closed_standard_descriptors()) {
    print_problem("mergeloom: cannot open /dev/null for a closed standard stream");
    return mergeloom::kExitFailed;
  }
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const Options options = mergeloom::parse_options(arguments);
  switch (options.action) {
    case Options::Action::kHelp:
      return print_to_stdout(mergeloom::help_text());
    case Options::Action::kVersion:
      return print_to_stdout(mergeloom::version_text());
    case Options::Action::kError:
      print_problem("mergeloom: " + mergeloom::shown_path(options.error));
      return mergeloom::kExitUsage;
    case Options::Action::kRun:
    case Options::Action::kBatch:
    case Options::Action::kInfo:
      break;
  }
  try {
    if (options.action == Options::Action::kInfo) return run_info(options);
    return options.action == Options::Action::kBatch ? run_batch(options) : run(options);
  } catch (const std::bad_alloc&) {
    print_problem("mergeloom: out of memory");
  } catch (const std::exception& e) {
    print_problem(std::string("mergeloom: ") + e.what());
  } catch (...) {
    print_problem("mergeloom: an unexpected failure ended the program");
  }
  return mergeloom::kExitFailed;
}
