#pragma once

#include <string_view>

namespace mergeloom {

class Console;
class Screen;
class StepRunner;
struct ChunkPlan;
struct FieldTable;

// The most fields the field listing shows: two columns, the second ending on row 25 (a 43rd field
// is placed off the screen, error 5).
inline constexpr int kMostFieldsListed = 42;
// Records longer than this get the long-record warning.
inline constexpr long long kLongRecordLimit = 128;

// The dialog's screens of what the header holds, after read_header.

// The two-column listing of the fields (its second column begins at line 1290), then
// press_any_key.
void show_field_listing(StepRunner& steps, Screen& screen, Console& console, std::string_view name,
                        const FieldTable& table);

// Line 1340: computes the total record length; above 128 the warning and a key wait.
void warn_long_record(Screen& screen, Console& console, ChunkPlan& plan);

}  // namespace mergeloom
