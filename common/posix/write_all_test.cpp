#include "write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

namespace dostools::host {
namespace {

// A pipe whose write end is non-blocking and smaller than what is written: the writer waits for
// room as the reader empties it, and every byte arrives in order.
TEST(WriteAll, WaitsForRoomOnANonBlockingDescriptor) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);
  std::string sent;
  for (int i = 0; i < 300000; ++i) sent += static_cast<char>('a' + i % 26);
  std::string received;
  std::thread reader([&] {
    char block[4096];
    for (ssize_t n; (n = ::read(ends[0], block, sizeof block)) > 0;) {
      received.append(block, static_cast<std::size_t>(n));
    }
  });
  const Written done = write_all(ends[1], sent);
  EXPECT_TRUE(done.whole(sent.size()));
  EXPECT_EQ(done.error, 0);
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(received, sent);
}

TEST(WriteAll, SaysWhenNobodyReads) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old {};
  ::sigaction(SIGPIPE, &ignore, &old);
  const Written done = write_all(ends[1], "lost");
  EXPECT_EQ(done.count, 0u);
  EXPECT_EQ(done.error, EPIPE);
  ::sigaction(SIGPIPE, &old, nullptr);
  ::close(ends[1]);
}

}  // namespace
}  // namespace dostools::host
