#pragma once

// The extensions of a database's files and of what it is converted into: NAME.HDR names the
// fields and their lengths, NAME.DTA holds the records, NAME.WP is the merge file (NAME.csv the
// rows of a batch conversion to CSV).
namespace mergeloom {

inline constexpr char kHeaderExtension[] = ".HDR";
inline constexpr char kDataExtension[] = ".DTA";
inline constexpr char kMergeExtension[] = ".WP";
inline constexpr char kCsvExtension[] = ".csv";

}  // namespace mergeloom
