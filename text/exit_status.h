#pragma once

// The program's exit statuses.
namespace text {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;  // a host option used wrongly

}  // namespace text
