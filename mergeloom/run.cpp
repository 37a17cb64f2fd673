/*
 * Runs the interactive conversion from the title screen to the exit status, with one Converter
 * holding the answers, paths, field table and open files. Control passes through two introductory
 * screens, the prompts, the header and its listing, the records, the report and the closing of the
 * files. From the prompts on, steps run under line numbers, so that a DosError in one reaches the
 * error handler, which repeats the step or leaves it by an exception: ReenterAt goes back to a
 * prompt, EndRequested ends the run. Each stage reads what an earlier one stored, so their order
 * matters.
 */
#include "run.h"

#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "common_names.h"
#include "console.h"
#include "convert.h"
#include "database_files.h"
#include "dos_error.h"
#include "drives.h"
#include "exit_status.h"
#include "field_echo.h"
#include "field_listing.h"
#include "header.h"
#include "key_wait.h"
#include "line_input.h"
#include "line_numbers.h"
#include "recovery.h"
#include "screen.h"

namespace mergeloom {

namespace {

constexpr int kTitleRow = 13;
constexpr int kTitleColumn = 27;
constexpr int kSubtitleRow = 15;
constexpr int kSubtitleColumn = 26;
constexpr int kCreditRow = 19;
constexpr int kCreditColumn = 29;
constexpr int kEndRow = 23;

constexpr char kTitle[] = "MERGELOOM";
constexpr char kSubtitle[] = "Data File Conversion Program";
constexpr char kCredit[] = "Converts database files for merging";

// Rows 5 to 20 of the instruction screen; an empty text is an empty row.
constexpr const char* kInstructions[] = {
    "  This program allows you to convert any PC-FILE data file into the required",
    "format for use by WordPerfect's MERGE program.",
    "",
    "  Before beginning, you should be sure that both the xxxxx.DTA and the",
    "xxxxx.HDR files are in any drive, and that there is sufficient disk space",
    "to receive the resulting xxxxx.WP file.",
    "",
    "  Also, you must have booted BASIC (or compiled the program) using ",
    "the /S:xxxx option, allowing for total bytes per record.",
    "",
    "  You may wish to sort and selectively `clone' the PC-FILE data before using",
    "this conversion program, although if you have WordPerfect's SORT program, you",
    "can sort and select after the conversion.",
    "",
    "  If you have a large database or intend to convert often, it would be wise",
    "to compile this program first.",
};

constexpr char kFileNameQuestion[] = "What is the name of the file to be converted (No extensions)";
constexpr char kNameTooLong[] = "Maximum 8 characters in filename";
constexpr char kDataDriveQuestion[] = "Which drive has the data (No colon)";
constexpr char kOutputDriveQuestion[] = "Which drive for the output file (No colon)";
constexpr char kBreakText[] = "*Break*";

// Rows 3 to 7 of the completion report after the name of row 3.
constexpr const char* kReportNotes[] = {
    "    characters at the end. Retrieve this file using WordPerfect's",
    "    ALT-F1 (Extended Features) as a DOS (ASCII) file and then",
    "    re-save it as you normally do.  The file will then be ready",
    "    to use with WordPerfect's merge program.",
};

// One run of the converter with every value it keeps from the start to the end.
class Converter {
 public:
  Converter(Screen& screen, Console& console, Drives& drives, std::size_t batch_bytes,
            std::vector<std::string>* hints)
      : screen_(screen),
        console_(console),
        drives_(drives),
        batch_bytes_(batch_bytes),
        hints_(hints) {}

  int run();

 private:
  void show_title();
  void show_instructions();
  void convert_from(int entry);
  void ask_file_name();
  void ask_drives();
  std::string ask_until_answered(int line_number, std::string_view question);
  void build_paths();
  void read_and_list_fields();
  void show_completion_report();
  void end_step();
  void close_files();
  void end_after_break();
  void end_from_handler(int handler_line);
  void write_line(std::string_view text);
  void add_hints();

  Screen& screen_;
  Console& console_;
  Drives& drives_;
  std::size_t batch_bytes_;
  std::vector<std::string>* hints_;

  // The answers outlive a re-entry: when the run comes back at the drive prompts, name_ still
  // holds the name typed before.
  std::string name_;
  std::string data_drive_;
  std::string output_drive_;
  RunPaths paths_;
  FieldTable table_;
  ChunkPlan plan_;
  OpenFiles files_;
  FieldEcho echo_{screen_, console_};

  // Members are initialised in the order of their declaration, so screen_, console_ and paths_
  // must stay above the handler built from them, and the handler above steps_.
  ErrorHandler handler_{screen_, console_, paths_};
  RecoveringSteps steps_{handler_};
};

void Converter::write_line(std::string_view text) {
  screen_.print(text);
  screen_.line_end();
}

int Converter::run() {
  try {
    screen_.clear();
    show_title();
    show_instructions();
    // The step does nothing itself; running it still passes its line number through the runner,
    // ahead of the first prompt.
    steps_.run(line::kInstallErrorHandler, [] {});
    convert_from(line::kAskFileName);
  } catch (const BreakRequested&) {
    // The ending closes the files and tells the console first; the hints are gathered last, from
    // the state the handler and the paths were left in.
    end_after_break();
    add_hints();
    return kExitBreak;
  } catch (const EndRequested& end) {
    end_from_handler(end.handler_line);
    add_hints();
    return kExitFailed;
  } catch (const std::bad_alloc&) {
    // The memory used up: a merge file that this run created and has not written to yet is not
    // left behind empty.
    if (files_.merge) files_.merge->abandon_unwritten();
    // The exception goes on to the caller: on this path no hints are added and no exit status is
    // returned.
    throw;
  }
  return kExitCompleted;
}

// What the DOS screens cannot say: a drive that was not ready because its mapped directory does
// not exist; a header with more fields than the listing shows, which batch mode converts.
void Converter::add_hints() {
  if (hints_ == nullptr) return;
  if (handler_.drive_was_not_ready()) {
    std::string drives;
    for (const std::string* path : {&paths_.header, &paths_.output}) {
      // A path is empty when the run ended before the drives were answered. `drives` collects the
      // letters already looked at, so with the header and the output both on B: the second pass is
      // skipped and the hint appears once. The data file needs no pass of its own, as it shares
      // the header's drive.
      if (path->empty() || drives.find((*path)[0]) != std::string::npos) continue;
      drives += (*path)[0];
      if (const std::optional<std::string> dir = drives_.missing_mapping((*path)[0])) {
        const std::string letter(1, (*path)[0]);
        hints_->push_back("drive " + letter + " is mapped to " + shown_path(*dir) +
                          ", which does not exist: make that directory, or give --drive " + letter +
                          "=DIR for one that does");
      }
    }
  }
  // The number alone would not do, since other steps can fail with the same error: the line and
  // the field count must also match before the listing is named as the cause.
  if (handler_.last_number() == kIllegalFunctionCall &&
      handler_.last_line() == line::kListingSecondColumn &&
      table_.fields.size() > static_cast<std::size_t>(kMostFieldsListed)) {
    hints_->push_back(shown_path(paths_.header) + " has " + std::to_string(table_.fields.size()) +
                      " fields, more than the " + std::to_string(kMostFieldsListed) +
                      " the field listing can show (error 5); mergeloom --batch converts "
                      "databases of up to " +
                      std::to_string(kMaxFields) + " fields");
  }
}

void Converter::show_title() {
  screen_.locate(kTitleRow, kTitleColumn);
  write_line(kTitle);
  screen_.locate(kSubtitleRow, kSubtitleColumn);
  write_line(kSubtitle);
  screen_.locate(kCreditRow, kCreditColumn);
  write_line(kCredit);
  press_any_key(screen_, console_);
}

void Converter::show_instructions() {
  // Nothing here clears or positions the screen: the rows count from where the title's key wait
  // leaves the cursor. From row 1, two headings and two line ends put the first instruction on row
  // 5.
  screen_.tab_to(kTitleColumn);
  write_line(kTitle);
  screen_.tab_to(kSubtitleColumn);
  write_line(kSubtitle);
  screen_.line_end();
  screen_.line_end();
  for (const char* text : kInstructions) write_line(text);
  press_any_key(screen_, console_);
}

// From a prompt to the end: the first pass enters at the filename prompt; a re-entry comes back
// at the prompt the error handler names, with the open files of the run closed.
void Converter::convert_from(int entry) {
  for (;;) {
    try {
      // Any entry other than the filename prompt starts at the drives. The paths are then built
      // again and the header read again, so nothing later relies on the abandoned pass.
      if (entry == line::kAskFileName) ask_file_name();
      ask_drives();
      read_and_list_fields();
      convert_records(steps_, echo_, drives_, paths_.data, paths_.output, table_, plan_, files_,
                      batch_bytes_);
      show_completion_report();
      end_step();
      return;
    } catch (const ReenterAt& reentry) {
      files_.close_for_reentry();
      entry = reentry.line;
    }
  }
}

void Converter::ask_file_name() {
  // Printed once, outside the loop: after a name that is too long only the message appears, and
  // the next answer is read with no question of its own.
  steps_.run(line::kAskFileName, [&] { screen_.print(kFileNameQuestion); });
  for (;;) {
    std::string answer;
    steps_.run(line::kReadFileName, [&] { answer = ask(screen_, console_, ""); });
    // Everything from the first period on is dropped, so "CLIENTS.DTA" gives "CLIENTS"; without a
    // period, find returns npos and the answer is kept whole. The cut comes before the length
    // check, so an extension never counts towards the 8 characters.
    steps_.run(line::kCutExtension, [&] { name_ = answer.substr(0, answer.find('.')); });
    bool too_long = false;
    steps_.run(line::kCheckNameLength, [&] {
      too_long = name_.size() > kMaxNameLength;
      if (too_long) screen_.print(kNameTooLong);
    });
    if (!too_long) return;
  }
}

std::string Converter::ask_until_answered(int line_number, std::string_view question) {
  std::string answer;
  // An empty answer runs the whole step again, question included. Callers can therefore rely on at
  // least one character.
  while (answer.empty()) {
    steps_.run(line_number, [&] { answer = ask(screen_, console_, question); });
  }
  return answer;
}

void Converter::ask_drives() {
  data_drive_ = ask_until_answered(line::kAskDrives, kDataDriveQuestion);
  output_drive_ = ask_until_answered(line::kAskOutputDrive, kOutputDriveQuestion);
  steps_.run(line::kBuildPaths, [&] { build_paths(); });
}

void Converter::build_paths() {
  // Only the first character of a drive answer counts: "B:" and "B" both make "B:CLIENTS" for the
  // name CLIENTS.
  const std::string data = data_drive_.substr(0, 1) + ":" + name_;
  paths_.header = data + kHeaderExtension;
  paths_.data = data + kDataExtension;
  paths_.output = output_drive_.substr(0, 1) + ":" + name_ + kMergeExtension;
}

void Converter::read_and_list_fields() {
  // Fills table_ and plan_, which the listing, the record length warning and the conversion then
  // use. The reader and the listing receive steps_ to run steps of their own, while the warning is
  // wrapped in one here.
  read_header(steps_, drives_, paths_.header, table_, plan_);
  show_field_listing(steps_, screen_, console_, name_, table_);
  steps_.run(line::kTotalRecordLength, [&] { warn_long_record(screen_, console_, plan_); });
}

void Converter::show_completion_report() {
  steps_.run(line::kCompletionReport, [&] {
    const std::string quote = "\"";
    // Clearing inside the step lets a repeat start from a blank screen instead of adding to a
    // half-printed report.
    screen_.clear();
    // Each piece is printed as a text item of its own, so the line-fit rule applies to it
    // separately; one joined string could break differently.
    for (const std::string& piece :
         {std::string("Conversion of the "), quote, name_, quote, std::string(" database to "),
          quote, name_, std::string(kMergeExtension), quote, std::string(" is now completed.")}) {
      screen_.print(piece);
    }
    screen_.line_end();
    screen_.line_end();
    screen_.print("NOTE: The ");
    screen_.print(name_);
    write_line(".WP file is a DOS file and has miscellaneous");
    for (const char* text : kReportNotes) write_line(text);
  });
}

// Row 23, then the end of the program: a line end and every open file closed.
void Converter::end_step() {
  // The line end moves the cursor from row 23 to row 24, column 1, without scrolling, because only
  // rows 24 and 25 scroll.
  screen_.locate(kEndRow, 1);
  screen_.line_end();
  // Closing as a step gives a failed close to the error handler. The call stands inside
  // convert_from's try, so a re-entry is still possible from here.
  steps_.run(line::kEndProgram, [&] { close_files(); });
  console_.program_ends();
}

void Converter::close_files() {
  // The is_open checks let this run again after a partial attempt, and let it run when a file was
  // never opened: a repeated step skips a file already closed.
  if (files_.data && files_.data->is_open()) files_.data->close();
  if (files_.merge && files_.merge->is_open()) files_.merge->close();
}

// The end of the program outside the normal end step. A close that fails here is not handled
// again: its name and the line of the handler's step, then the end without a second close.
void Converter::end_from_handler(int handler_line) {
  screen_.line_end();
  try {
    // Called directly and not through steps_, so that a failing close cannot start the error
    // handler again while the program is ending.
    close_files();
  } catch (const DosError& error) {
    screen_.line_end();
    write_line(std::string(error_name(error.number)) + " in line " + std::to_string(handler_line));
    screen_.line_end();
  }
  console_.program_ends();
}

void Converter::end_after_break() {
  screen_.line_end();
  screen_.print(kBreakText);
  // The line number is shown only if closing a file fails: the handler's own line when the break
  // came during error handling, otherwise that of the end step.
  end_from_handler(handler_.handling() ? handler_.handler_line() : line::kEndProgram);
}

}  // namespace

int run_converter(Screen& screen, Console& console, Drives& drives, std::size_t batch_bytes,
                  std::vector<std::string>* hints) {
  return Converter(screen, console, drives, batch_bytes, hints).run();
}

}  // namespace mergeloom
