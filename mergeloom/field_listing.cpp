/*
 * Turns the result of reading a header into screens for the user: the fields with their lengths,
 * then a warning when the record is long. Text is built up on the shared screen and held there by
 * press_any_key, so the listing clears the screen before it prints. A short record returns from
 * the warning without any key wait.
 */
#include "field_listing.h"

#include <string>

#include "ascii.h"
#include "header.h"
#include "key_wait.h"
#include "line_numbers.h"
#include "screen.h"
#include "steps.h"

namespace mergeloom {

namespace {

constexpr int kFirstColumnFields = 20;
// The heading takes rows 1 to 3 and field 1 row 4, so field 21 goes to row 21 - 17 = 4, beside it.
constexpr int kSecondColumnRowOffset = 17;
constexpr int kSecondColumn = 40;
static_assert(kMostFieldsListed == kScreenRows + kSecondColumnRowOffset,
              "the last field listed is on row 25");

}  // namespace

void show_field_listing(StepRunner& steps, Screen& screen, Console& console, std::string_view name,
                        const FieldTable& table) {
  const std::string quote(1, static_cast<char>(ascii::kQuote));
  screen.clear();
  screen.print("For your information, the following fields and lengths");
  screen.line_end();
  screen.print("apply to each record in the ");
  screen.print(quote);
  screen.print(name);
  screen.print(quote);
  screen.print(" database.");
  screen.line_end();
  screen.line_end();
  const int count = static_cast<int>(table.fields.size());
  for (int k = 1; k <= count; ++k) {
    if (k > kFirstColumnFields) {
      // Runs as a step so that a row off the screen is reported under this line number: field 43
      // asks for row 43 - 17 = 26.
      steps.run(line::kListingSecondColumn,
                [&] { screen.locate(k - kSecondColumnRowOffset, kSecondColumn); });
    }
    const Field& field = table.fields[static_cast<std::size_t>(k - 1)];
    screen.print_number(k);
    screen.print("  ");
    screen.print(field.name);
    screen.print(" =");
    screen.print_number(field.length);
    screen.line_end();
  }
  press_any_key(screen, console);
}

void warn_long_record(Screen& screen, Console& console, ChunkPlan& plan) {
  // Stored before the test, so the plan has its total even when no warning is shown.
  plan.total = total_record_length(plan);
  if (plan.total <= kLongRecordLimit) return;
  screen.print("The total length of each record is");
  screen.print_number(plan.total);
  screen.print("  Make sure you have booted");
  screen.line_end();
  screen.print("BASIC using the /S: option.");
  screen.line_end();
  press_any_key(screen, console);
}

}  // namespace mergeloom
