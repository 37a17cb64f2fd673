/*
 * Runs the directory calls against a real temporary directory and checks the outcome through the
 * file system itself. The fixture makes and opens a fresh directory for each test and removes it
 * afterwards. The tests follow a commit from temporary file to final name, the attributes it takes
 * on, what may be opened, second names and the directory lock.
 */
#include "posix_output_directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace dostools {
namespace {

namespace fs = std::filesystem;

// Used both by the object under test and by the check of the names it makes, so the two must stay
// the same scheme.
constexpr TemporaryNames kScheme{"mergeloom", "", ""};

// The calls that commit outputs, on the real file system of a temporary directory.
class PosixOutputDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a string that can be changed.
    std::string pattern = fs::temp_directory_path() / "output-directory-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    ASSERT_EQ(outputs.open_directory(dir.string(), handle), 0);
  }
  void TearDown() override {
    // The handle is -1 when the directory was not opened or a test has closed it already.
    if (handle >= 0) outputs.close(handle);
    fs::remove_all(dir);
  }
  void put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  std::string contents(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Follows the order of a real commit: create, write, then name. The checks are EXPECT ones
  // because a fatal ASSERT cannot be used in a function that returns a value. The caller closes
  // `file`.
  std::string written_temporary(const std::string& bytes, int& file) {
    std::string name;
    EXPECT_EQ(outputs.create_temporary(handle, "OUT.WP", file, name), 0);
    EXPECT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    EXPECT_EQ(outputs.name_temporary(handle, file, "OUT.WP", name), 0);
    EXPECT_TRUE(is_temporary_name(kScheme, name)) << name;
    return name;
  }

  fs::path dir;
  PosixOutputDirectory outputs{kScheme};
  int handle = -1;
};

TEST_F(PosixOutputDirectoryTest, ATemporaryFileIsPrivateAndCommitsOnlyWhereTheNameIsFree) {
  int file = -1;
  const std::string name = written_temporary("new", file);
  EntryFacts open_file;
  EntryFacts named;
  ASSERT_EQ(outputs.facts_of(file, open_file), 0);
  ASSERT_EQ(outputs.facts_at(handle, name, named), 0);
  EXPECT_EQ(open_file.mode, 0600u);
  // The facts by descriptor and by name must agree, which shows that the name leads to the file
  // just written.
  EXPECT_TRUE(same_file(open_file, named));
  put("OUT.WP", "theirs");
  // The refused rename must leave both files as they were; the same temporary file is then
  // committed by the replacing one.
  EXPECT_EQ(outputs.rename_entry(handle, name, "OUT.WP", false), EEXIST);
  EXPECT_EQ(contents("OUT.WP"), "theirs");
  EXPECT_EQ(outputs.rename_entry(handle, name, "OUT.WP", true), 0);
  EXPECT_EQ(contents("OUT.WP"), "new");
  EXPECT_FALSE(fs::exists(dir / name));
  EXPECT_EQ(outputs.close(file), 0);
}

TEST_F(PosixOutputDirectoryTest, AttributesComeFromTheOldFileOrTheUmask) {
  put("OLD.WP", "old");
  ASSERT_EQ(::chmod((dir / "OLD.WP").c_str(), 0640), 0);
  int old = -1;
  ASSERT_EQ(outputs.open_entry(handle, "OLD.WP", old), 0);
  int file = -1;
  written_temporary("", file);
  EXPECT_EQ(outputs.copy_contents(old, file), 0);
  EntryFacts facts;
  ASSERT_EQ(outputs.facts_of(old, facts), 0);
  OwnerKept kept = OwnerKept::kNeither;
  EXPECT_EQ(outputs.keep_owner(file, facts.owner, facts.group, kept), 0);
  EXPECT_EQ(outputs.keep_mode(file, facts.mode), 0);
  struct stat st {};
  ASSERT_EQ(::fstat(file, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // The three bytes of "old" were copied into the empty temporary file.
  EXPECT_EQ(st.st_size, 3);
  // With this mask new_file_mode gives 0666 & ~077 = 0600, which differs from the 0640 set before,
  // so the change can be seen. The old mask is put back before the next fatal check could end the
  // test.
  const mode_t mask = ::umask(077);
  EXPECT_EQ(outputs.keep_mode(file, outputs.new_file_mode()), 0);
  ::umask(mask);
  ASSERT_EQ(::fstat(file, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  outputs.close(old);
  outputs.close(file);
}

TEST_F(PosixOutputDirectoryTest, NamesAreSeenAsWhatTheyAreAndLinksAreNotOpened) {
  put("FILE", "x");
  fs::create_directory(dir / "DIR");
  fs::create_symlink(dir / "FILE", dir / "LINK");
  ASSERT_EQ(::mkfifo((dir / "FIFO").c_str(), 0644), 0);
  const std::pair<const char*, EntryKind> kinds[] = {{"FILE", EntryKind::kRegular},
                                                     {"DIR", EntryKind::kDirectory},
                                                     {"LINK", EntryKind::kSymlink},
                                                     {"FIFO", EntryKind::kFifo}};
  for (const auto& [name, kind] : kinds) {
    EntryFacts seen;
    EXPECT_EQ(outputs.facts_at(handle, name, seen), 0) << name;
    EXPECT_EQ(seen.kind, kind) << name;
  }
  EntryFacts none;
  EXPECT_EQ(outputs.facts_at(handle, "NONE", none), ENOENT);
  // A failed lookup also resets the facts, so the kind reads as missing.
  EXPECT_EQ(none.kind, EntryKind::kMissing);
  int opened = -1;
  // Neither open succeeds, so there is no descriptor to close.
  EXPECT_EQ(outputs.open_entry(handle, "LINK", opened), ELOOP);
  EXPECT_EQ(outputs.open_entry(handle, "FIFO", opened), EINVAL);  // at once, not waiting
}

// A second name over an old one: never a moment without the old name, and a name that is the
// file already stays as it is.
TEST_F(PosixOutputDirectoryTest, ASecondNameReplacesAnOldFileInOneStep) {
  put("A.TXT", "new");
  put("A.BAK", "old");
  EXPECT_EQ(outputs.link_entry(handle, "A.TXT", "A.BAK"), 0);
  EXPECT_EQ(contents("A.BAK"), "new");
  // A.BAK is now the same file as A.TXT, so this call takes the path that compares device and
  // inode and changes nothing.
  EXPECT_EQ(outputs.link_entry(handle, "A.TXT", "A.BAK"), 0);
  EXPECT_EQ(fs::hard_link_count(dir / "A.TXT"), 2u);
  // Only A.TXT and A.BAK may remain: a third entry would be a step name left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST_F(PosixOutputDirectoryTest, TheDirectoryLockIsHeldByOneDescriptorAtATime) {
  EXPECT_EQ(outputs.lock_directory(handle, 0), 0);
  int other = -1;
  ASSERT_EQ(outputs.open_directory(dir.string(), other), 0);
  // A second open of the same directory competes for the lock even within one process, and gives
  // up after the 20 milliseconds.
  EXPECT_EQ(outputs.lock_directory(other, 20), EWOULDBLOCK);
  outputs.close(handle);
  // Keeps TearDown from closing a descriptor number that may by then belong to something else.
  handle = -1;
  EXPECT_EQ(outputs.lock_directory(other, 0), 0);
  outputs.close(other);
}

}  // namespace
}  // namespace dostools
