#pragma once

// The user that runs the program when the tests run as root, so that a file's mode can keep it
// out: DOSTOOLS_TEST_USER (a name or a number), else nobody, else 65534. Shared by the tests of
// both programs; not part of either.

#include <pwd.h>
#include <sys/types.h>

#include <cstdlib>
#include <string>

namespace test_support {

struct UserIds {
  uid_t uid = 65534;
  gid_t gid = 65534;
};

inline UserIds unprivileged_user() {
  const char* setting = std::getenv("DOSTOOLS_TEST_USER");
  const std::string name = setting != nullptr && *setting != '\0' ? setting : "nobody";
  UserIds user;
  if (const passwd* entry = ::getpwnam(name.c_str())) {
    user.uid = entry->pw_uid;
    user.gid = entry->pw_gid;
  } else if (name.find_first_not_of("0123456789") == std::string::npos) {
    user.uid = static_cast<uid_t>(std::stoul(name));
    user.gid = static_cast<gid_t>(user.uid);
  }
  return user;
}

}  // namespace test_support
