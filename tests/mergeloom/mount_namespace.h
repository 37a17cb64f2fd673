#pragma once

// A mount namespace of the test process's own, for tests that mount file systems: nobody else
// sees those mounts, and they vanish with the process however it ends (a test killed halfway
// leaves no mount behind). Root gets one directly; any other user gets one inside a user
// namespace of its own, in which it is root, where the kernel allows unprivileged user
// namespaces. Not part of the program.

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace mergeloom::testing_support {

namespace mount_namespace_detail {

inline std::string failure(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

inline bool write_proc_file(const char* path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  file.flush();
  return static_cast<bool>(file);
}

// A user namespace in which the caller's user and group are root, and a mount namespace in it.
inline std::string enter_user_namespace() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    return failure("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
  }
  // The group map may only be written once the user may no longer drop groups.
  if (!write_proc_file("/proc/self/setgroups", "deny") ||
      !write_proc_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !write_proc_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
    return "the user namespace's maps could not be written";
  }
  return "";
}

}  // namespace mount_namespace_detail

// Enters the namespace; "" when it is entered, else why not. Call it while the process has one
// thread (a user namespace is refused to a process with more).
inline std::string enter_private_mount_namespace() {
  using namespace mount_namespace_detail;
  if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0) {
    const std::string problem = enter_user_namespace();
    if (!problem.empty()) return problem;
  }
  // Mounts made here must not travel back to the namespace the copy came from.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return failure("making the mounts private");
  }
  return "";
}

}  // namespace mergeloom::testing_support
