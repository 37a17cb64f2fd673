#pragma once

#include <string>

#include "steps.h"

namespace mergeloom {

class Console;
class Screen;

// The three paths of the run, built from the answers (the not-found dialogs name two of them).
struct RunPaths {
  std::string header;
  std::string data;
  std::string output;
};

// Thrown by the error handler: the run goes on at the filename prompt (1040) or the drive
// prompt (1080), after the open files of the run are closed.
struct ReenterAt {
  int line;
};

// Thrown by the error handler: the program ends (a line end, every open file closed). A close
// that fails then is not handled again: it is reported with the handler's line number.
struct EndRequested {
  int handler_line;
};

// The one error handler of the run, installed at line 1030. `handle_error` shows the dialog for
// the failure and returns when the failing step is to be repeated (resume); otherwise it throws
// ReenterAt or EndRequested. A Break key at its key waits throws BreakRequested.
class ErrorHandler {
 public:
  ErrorHandler(Screen& screen, Console& console, const RunPaths& paths);

  void handle_error(int number, int line);

  // Whether the program was asked from outside to end (see Console::break_requested).
  bool break_requested() const;

  // Whether a failure is being handled, and the line of the handler's step in progress.
  bool handling() const { return handling_; }
  int handler_line() const { return handler_line_; }
  // The last failure handled (0 before the first) and its step's line; whether a drive was not
  // ready at any failure of the run.
  int last_number() const { return last_number_; }
  int last_line() const { return last_line_; }
  bool drive_was_not_ready() const { return drive_was_not_ready_; }

 private:
  void not_found_dialog(const std::string& path, int dialog_line);
  void resume_dialog(const char* message);
  void improper_file_name();
  void field_overflow();
  void general_report(int number, int line);
  void at(int handler_line) { handler_line_ = handler_line; }
  void write_line(const std::string& text);

  Screen& screen_;
  Console& console_;
  const RunPaths& paths_;
  bool handling_ = false;
  int handler_line_ = 0;
  int last_number_ = 0;
  int last_line_ = 0;
  bool drive_was_not_ready_ = false;
};

// Runs the steps of the run from line 1030 on: a step that fails goes to the error handler with
// its line number and is repeated for as long as the handler resumes. Before each step, an
// outside request to end the program throws BreakRequested, as Ctrl-Break does at a key wait.
class RecoveringSteps final : public StepRunner {
 public:
  explicit RecoveringSteps(ErrorHandler& handler) : handler_(handler) {}
  void run(int line_number, StepRef step) override;
  bool passes_steps_that_cannot_fail() const override { return true; }

 private:
  ErrorHandler& handler_;
};

}  // namespace mergeloom
