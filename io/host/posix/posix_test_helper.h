#ifndef IO_HOST_POSIX_POSIX_TEST_HELPER_H_
#define IO_HOST_POSIX_POSIX_TEST_HELPER_H_

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace io::testing {

// Runs `body` in a forked child and gives back its exit status, or -1 when the child did not
// exit. The child ends with _exit, so it runs no test framework code of its own.
inline int RunInChild(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The exit status a child gives for a set-up the machine does not allow.
inline constexpr int kNotAllowed = 200;

// The unprivileged user and group for the cases about permissions.
inline constexpr uid_t kNobody = 65534;

// In a child: becomes the unprivileged user. False when that is not allowed.
inline bool BecomeNobody() {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
         ::setresuid(kNobody, kNobody, kNobody) == 0;
}

}  // namespace io::testing

#endif  // IO_HOST_POSIX_POSIX_TEST_HELPER_H_
