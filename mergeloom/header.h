#pragma once

#include <array>
#include <string>
#include <vector>

namespace mergeloom {

class Drives;
class DosFile;
class StepRunner;

inline constexpr int kMaxFields = 200;
inline constexpr int kMaxChunks = 11;
inline constexpr long long kChunkCapacity = 256;

struct Field {
  std::string name;  // at most 255 characters
  long long length = 0;
};

// The fields of the database in header order (entry k of the listing is fields[k - 1]).
struct FieldTable {
  std::vector<Field> fields;
};

// Runs of consecutive fields of at most 256 characters each (unless one field is longer).
struct ChunkPlan {
  std::array<long long, kMaxChunks> length{};
  int current = 0;      // the chunk being filled
  long long total = 0;  // the total record length: the sum of all field lengths
};

// From the opening of the header (line 1160) to its close (line 1240): empties the table and the
// plan, opens the header, reads every entry and closes it. Every step runs through `steps` with its
// line number.
void read_header(StepRunner& steps, Drives& drives, const std::string& header_path,
                 FieldTable& table, ChunkPlan& plan);
// The same from the header file opened already: empties the table and the plan, reads every
// entry and closes the file.
void read_header(StepRunner& steps, DosFile& file, FieldTable& table, ChunkPlan& plan);

// The header file's bytes from its start, at most 1 MiB (far more than 200 entries take): for a
// look at the file as a whole, such as its line ends.
std::string header_bytes(DosFile& file);

// The total record length, the sum of the chunk lengths up to the current chunk: what the
// long-record warning tells above 128.
long long total_record_length(const ChunkPlan& plan);

}  // namespace mergeloom
