/*
 * Defines the program's name and version as inline constants, so several sources can include them.
 */
#pragma once

namespace text {

inline constexpr const char* kProgramName = "TEXT";
inline constexpr const char* kVersion = "2.0";

}  // namespace text
