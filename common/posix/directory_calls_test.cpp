/*
 * Runs the directory calls against a real temporary directory, made afresh for each test and
 * removed after it. One test fills it with entries that differ from a leftover in a single respect
 * and checks which survive the sweep; the other takes outputs of several name lengths from
 * creation through naming to the final rename.
 */
#include "directory_calls.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace dostools::host {
namespace {

constexpr TemporaryNames kScheme{"text", ".text-in-place-", ".tmp"};

class OutputDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in this buffer, so it must be a writable array.
    char pattern[] = "/tmp/output-directory-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    path_ = pattern;
    ASSERT_EQ(open_directory(path_, dir_), 0);
  }
  void TearDown() override {
    ::close(dir_);
    std::system(("rm -rf '" + path_ + "'").c_str());
  }
  std::string at(const std::string& name) const { return path_ + "/" + name; }
  void put(const std::string& name) {
    const int fd = ::open(at(name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
  }
  // lstat looks at the entry itself, so a symbolic link whose target is missing still counts as
  // existing.
  bool exists(const std::string& name) const {
    struct stat st {};
    return ::lstat(at(name).c_str(), &st) == 0;
  }

  std::string path_;
  int dir_ = -1;
};

// Only the user's own plain files under the program's names go; what another program, another
// user or a second link may still need stays.
TEST_F(OutputDirectoryTest, TheSweepRemovesOnlyTheRunsOwnLeftovers) {
  const std::string own = ".a.txt.text-0123456789abcdef";
  const std::string old = ".text-in-place-0123456789abcdef.tmp";
  const std::string other_program = ".a.WP.mergeloom-0123456789abcdef";
  const std::string linked = ".b.txt.text-0123456789abcdef";
  const std::string link = ".c.txt.text-0123456789abcdef";
  const std::string directory = ".d.txt.text-0123456789abcdef";
  // The last character, g, is not a hexadecimal digit.
  const std::string near_miss = ".e.txt.text-0123456789abcdeg";
  for (const std::string& name : {own, old, other_program, linked, near_miss}) put(name);
  // The link count becomes 2, which alone keeps this file from the sweep.
  ASSERT_EQ(::link(at(linked).c_str(), at("second-name").c_str()), 0);
  ASSERT_EQ(::symlink("own", at(link).c_str()), 0);
  ASSERT_EQ(::mkdir(at(directory).c_str(), 0700), 0);
  std::string foreign;
  if (::geteuid() == 0) {  // a file of another user can be made only by root
    foreign = ".f.txt.text-0123456789abcdef";
    put(foreign);
    ASSERT_EQ(::chown(at(foreign).c_str(), 65534, 65534), 0);
  }

  remove_leftovers(dir_, kScheme);
  EXPECT_FALSE(exists(own));
  EXPECT_FALSE(exists(old));
  for (const std::string& name : {other_program, linked, link, directory, near_miss}) {
    EXPECT_TRUE(exists(name)) << name;
  }
  if (!foreign.empty()) {
    EXPECT_TRUE(exists(foreign)) << "another user's file";
  }
}

// A temporary name never passes the limit, however long the output's name.
TEST_F(OutputDirectoryTest, NamedTemporariesFitTheFileSystem) {
  // With this scheme 23 bytes are fixed, leaving 232 for the output's name: 224 fits whole, while
  // 240 and 255 are cut to 215 bytes plus a 17-byte digest part, 255 in all.
  for (const std::size_t length : {224u, 240u, 255u}) {
    const std::string output(length, 'n');
    int file = -1;
    std::string name;
    ASSERT_EQ(create_temporary(dir_, kScheme, output, file, name), 0) << length;
    // Creation may leave `name` empty; after this call both kinds of temporary have a name to
    // rename.
    ASSERT_EQ(name_temporary(dir_, file, kScheme, output, name), 0) << length;
    EXPECT_TRUE(exists(name));
    EXPECT_EQ(rename_entry(dir_, name, output, false), 0) << length;
    EXPECT_TRUE(exists(output));
    ::close(file);
  }
  int file = -1;
  std::string name;
  // One byte over the limit is refused before a file is made, so there is no descriptor to close.
  EXPECT_EQ(create_temporary(dir_, kScheme, std::string(256, 'n'), file, name), ENAMETOOLONG);
}

}  // namespace
}  // namespace dostools::host
