/*
 * Turns a failed step of the run into a dialog and decides how the run goes on. RecoveringSteps
 * calls a step, catches its DosError and passes the error number and the step's line to
 * ErrorHandler. A plain return from the handler means the step is called again; an exception
 * leaves the loop, either to re-enter at a prompt or to end the program. The handler records its
 * own line as it goes, so that a failure or break during a dialog can be placed.
 */
#include "recovery.h"

#include "console.h"
#include "dos_error.h"
#include "key_wait.h"
#include "line_numbers.h"
#include "screen.h"

namespace mergeloom {

namespace {

constexpr int kHandlerBlankLines = 3;

constexpr const char* kFieldOverflowText[] = {
    "A field overflow has occurred.  You must reboot BASIC using the",
    "/s: option to allocate bytes for record lengths in excess",
    "of 128 bytes.",
};
constexpr char kReturnToDos[] = "Press any key to return to DOS.";
constexpr char kNotFoundQuestion[] =
    "Do you wish to revise the (D)rive, (F)ilename, or mount the proper disk and (R)esume? "
    "(D,F,R)";
constexpr char kDiskSpace[] = "Insufficient disk space.  Please correct and then . . .";
constexpr char kWriteProtected[] = "Disk is write-protected.  Please correct and then . . .";
constexpr char kNotReady[] = "Disk is not ready (door open?).  Please correct and then . . .";
constexpr char kPressToResume[] = "     Press any key to resume.";
constexpr char kImproperName[] = "You have used an improper filename.";
constexpr char kManualAdvice[] =
    " Please refer to the BASIC manual and correct before running the program";

// The not-found dialog's answers.
enum class Choice { kDrive, kFileName, kResume, kNone };

// Keys that aren't characters and letters other than D, F and R in either case give kNone, which
// makes the not-found dialog ask again.
Choice choice_of(const Key& key) {
  if (key.kind != Key::Kind::kCharacter) return Choice::kNone;
  switch (key.ch) {
    case 'D':
    case 'd':
      return Choice::kDrive;
    case 'F':
    case 'f':
      return Choice::kFileName;
    case 'R':
    case 'r':
      return Choice::kResume;
    default:
      return Choice::kNone;
  }
}

}  // namespace

ErrorHandler::ErrorHandler(Screen& screen, Console& console, const RunPaths& paths)
    : screen_(screen), console_(console), paths_(paths) {}

void ErrorHandler::write_line(const std::string& text) {
  screen_.print(text);
  screen_.line_end();
}

void ErrorHandler::handle_error(int number, int line) {
  handling_ = true;
  last_number_ = number;
  last_line_ = line;
  // Stays set for the rest of the run, even after the failure is resumed.
  if (number == kDiskNotReady) drive_was_not_ready_ = true;
  at(line::kHandlerLineEnds);
  for (int i = 0; i < kHandlerBlankLines; ++i) screen_.line_end();
  if (number == kFieldOverflow) {
    field_overflow();
  } else if (number == kFileNotFound && line == line::kOpenHeader) {
    // The failing step's line tells which path to name. Error kFileNotFound from another line
    // matches neither branch and ends in the general report.
    not_found_dialog(paths_.header, line::kHandlerNotFoundHeader);
  } else if (number == kFileNotFound && line == line::kOpenDataFile) {
    not_found_dialog(paths_.data, line::kHandlerNotFoundData);
  } else if (number == kDiskFull) {
    at(line::kHandlerDiskFull);
    resume_dialog(kDiskSpace);
  } else if (number == kDiskWriteProtect) {
    at(line::kHandlerWriteProtect);
    resume_dialog(kWriteProtected);
  } else if (number == kDiskNotReady) {
    at(line::kHandlerNotReady);
    resume_dialog(kNotReady);
  } else if (number == kBadFileName) {
    improper_file_name();
  } else {
    general_report(number, line);
  }
  // Reached only when a dialog returns. Dialogs that throw ReenterAt clear the flag themselves,
  // while those that throw EndRequested leave it set.
  handling_ = false;  // resume
}

void ErrorHandler::field_overflow() {
  at(line::kHandlerFieldOverflow);
  for (const char* text : kFieldOverflowText) write_line(text);
  write_line(kReturnToDos);
  wait_for_key(console_);
  throw EndRequested{line::kHandlerFieldOverflow};
}

void ErrorHandler::not_found_dialog(const std::string& path, int dialog_line) {
  for (;;) {
    at(dialog_line);
    screen_.print("The file ");
    screen_.print(path);
    screen_.print(" was not found.");
    screen_.line_end();
    write_line(kNotFoundQuestion);
    at(line::kHandlerNotFoundAnswer);
    switch (choice_of(wait_for_key(console_))) {
      case Choice::kDrive:
        screen_.clear();
        // The throw skips the reset at the end of handle_error, so the flag must be cleared here.
        handling_ = false;
        throw ReenterAt{line::kAskDrives};
      case Choice::kFileName:
        screen_.clear();
        handling_ = false;
        throw ReenterAt{line::kAskFileName};
      case Choice::kResume:
        return;
      case Choice::kNone:
        break;  // the same dialog again, right below
    }
  }
}

// The key isn't examined and the cause isn't checked: if the fault persists, the repeated step
// fails and the dialog comes back.
void ErrorHandler::resume_dialog(const char* message) {
  write_line(message);
  write_line(kPressToResume);
  wait_for_key(console_);
}

void ErrorHandler::improper_file_name() {
  at(line::kHandlerBadFileName);
  // Also wipes the blank lines handle_error has just printed, so the message starts at the top
  // with the filename prompt below it.
  screen_.clear();
  write_line(kImproperName);
  screen_.line_end();
  handling_ = false;
  throw ReenterAt{line::kAskFileName};
}

void ErrorHandler::general_report(int number, int line) {
  at(line::kHandlerGeneralReport);
  screen_.print("Error #");
  screen_.print_number(number);
  screen_.print(" has occurred in line");
  screen_.print_number(line);
  screen_.line_end();
  write_line(kManualAdvice);
  screen_.line_end();
  write_line(kReturnToDos);
  wait_for_key(console_);
  throw EndRequested{line::kHandlerGeneralReport};
}

bool ErrorHandler::break_requested() const {
  return console_.break_requested();
}

void RecoveringSteps::run(int line_number, StepRef step) {
  // Checked once per step, not again before a repeat.
  if (handler_.break_requested()) throw BreakRequested{};
  for (;;) {
    try {
      step();
      return;
    } catch (const DosError& error) {
      // Exceptions thrown here aren't caught by the same try, so they leave run.
      handler_.handle_error(error.number, line_number);
    }
  }
}

}  // namespace mergeloom
