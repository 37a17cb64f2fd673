/*
 * Turns rows of field values into the bytes of a merge file or of CSV and passes them to a sink. A
 * format's start finds the offset at which output continues, from what the file already holds, and
 * may already add bytes to the pending buffer. RowWriter::open gives that offset to the sink,
 * flush moves pending bytes on, and finish adds the format's ending, flushes and closes. The open
 * must come before any row, because the merge format builds its block state there.
 */
#include "row_format.h"

#include <array>
#include <optional>

#include "batch_failure.h"
#include "csv.h"
#include "dos_error.h"
#include "drives.h"
#include "header.h"
#include "merge_format.h"

namespace mergeloom {

namespace {

constexpr char kCrLf[] = "\r\n";
constexpr char kInterrupted[] = "interrupted; the output is left as it was";
constexpr std::size_t kRowReadPiece = 4096;

// The merge file's records, byte for byte as the dialog writes them (the final block after the
// end mark as `final_block` says); an append continues at the first end-of-file mark of the last
// block.
class MergeRows final : public RowFormat {
 public:
  explicit MergeRows(FinalBlock final_block) : final_block_(final_block) {}

  std::uint64_t start(DosFile& file, std::uint64_t size, const FieldTable&, const std::string&,
                      std::string&) override {
    BlockPosition at;
    if (size != 0) {
      // For a file of exactly two blocks this gives 1, the last block; dividing size itself would
      // give 2, past the end.
      const std::uint64_t last = (size - 1) / kBlockSize;
      std::array<unsigned char, kBlockSize> bytes{};
      const std::size_t got = file.read_at(last * kBlockSize, bytes.data(),
                                           static_cast<std::size_t>(size - last * kBlockSize));
      at = append_position(size, bytes.data(), got);
    }
    blocks_.emplace(at, final_block_);
    return blocks_->first_offset();
  }
  void row(std::vector<std::string_view>& values, std::string& out) override {
    blocks_->put_record(values, out);
  }
  void finish(std::string& out) override { blocks_->finish(out); }

 private:
  FinalBlock final_block_;
  // Empty until start has run; row and finish dereference it without a check.
  std::optional<MergeBlocks> blocks_;
};

}  // namespace

std::string first_line(DosFile& file, std::uint64_t size) {
  std::string line;
  std::array<char, kRowReadPiece> piece{};
  for (std::uint64_t at = 0; at < size;) {
    const std::size_t got = file.read_at(at, piece.data(), piece.size());
    if (got == 0) break;
    const std::string_view bytes(piece.data(), got);
    const std::size_t end = bytes.find('\n');
    // Without a newline in this piece, end is npos and substr takes the whole piece, so a long
    // line builds up over several reads.
    line.append(bytes.substr(0, end));
    if (end != std::string_view::npos) break;
    at += got;
  }
  // Done after the loop so that a CR ending one piece is still dropped when its LF opens the next.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

namespace {

// Rows of CSV under a first row of the field names (after the UTF-8 mark, when asked for); an
// append adds rows under the same first row only, and never a second mark.
class CsvRows final : public RowFormat {
 public:
  explicit CsvRows(const BatchRequest& request)
      : csv_(*request.code_page, request.csv), bom_(request.bom) {}

  std::uint64_t start(DosFile& file, std::uint64_t size, const FieldTable& table,
                      const std::string& shown, std::string& out) override {
    std::vector<std::string_view> names;
    for (const Field& field : table.fields) names.emplace_back(field.name);
    std::string names_row;
    csv_.append_row(names, names_row);
    if (size == 0) {
      if (bom_) out += kUtf8Bom;
      out += names_row;
      return 0;
    }
    // first_line returns the old row without its line end, so the new one loses its CR LF before
    // the comparison; sizeof also counts the closing null, hence 3 - 1 = 2.
    names_row.resize(names_row.size() - (sizeof kCrLf - 1));
    std::string old_row = first_line(file, size);
    if (old_row.starts_with(kUtf8Bom)) old_row.erase(0, kUtf8Bom.size());
    if (old_row != names_row) {
      throw BatchFailure{shown, "its first row names the fields " + shown_path(old_row) +
                                    ", this database's are " + shown_path(names_row) +
                                    "; nothing is added"};
    }
    char last = 0;
    file.read_at(size - 1, &last, 1);
    // An old last row without a line end would otherwise run together with the first added one.
    if (last != '\n') out += kCrLf;
    return size;
  }
  void row(std::vector<std::string_view>& values, std::string& out) override {
    csv_.append_trimmed_row(values, out);
  }
  void finish(std::string&) override {}

 private:
  CsvFormat csv_;
  bool bom_;
};

}  // namespace

std::unique_ptr<RowFormat> make_merge_rows(const BatchRequest& request) {
  return std::make_unique<MergeRows>(request.clean_end ? FinalBlock::kMarksToTheEnd
                                                       : FinalBlock::kAsTheBufferHolds);
}

std::unique_ptr<RowFormat> make_csv_rows(const BatchRequest& request) {
  return std::make_unique<CsvRows>(request);
}

void FileSink::write(std::string_view bytes) {
  try {
    file_.write_at(at_, bytes.data(), bytes.size());
  } catch (const DosError& error) {
    throw BatchFailure{shown_, error_text(error)};
  }
  // Advances only after a successful write, so a failed one leaves the position unchanged.
  at_ += bytes.size();
}

const char* FileSink::interrupted() const {
  return kInterrupted;
}

RowWriter::RowWriter(RowFormat& format, ByteSink& sink, const FieldTable& table,
                     const std::string& shown, const std::atomic<bool>* interrupted)
    : format_(format), sink_(sink), table_(table), shown_(shown), interrupted_(interrupted) {}

void RowWriter::open() {
  try {
    sink_.begin_at(
        format_.start(sink_.existing(), sink_.existing_size(), table_, shown_, pending_));
  } catch (const DosError& error) {
    throw BatchFailure{shown_, error_text(error)};
  }
}

void RowWriter::finish() {
  format_.finish(pending_);
  // Must precede the close so that the format's ending reaches the sink; if flush throws, close is
  // not called.
  flush();
  sink_.close();
}

void RowWriter::flush() {
  // Checked before writing, so an interruption holds back the pending bytes; a null pointer means
  // no check.
  if (interrupted_ != nullptr && interrupted_->load(std::memory_order_relaxed)) {
    throw BatchFailure{shown_, sink_.interrupted(), true};
  }
  sink_.write(pending_);
  pending_.clear();
}

}  // namespace mergeloom
