#pragma once
// A test that needs a server, a device or a tool that the machine lacks skips, with its reason.
// In CI (CI=true) the install step is what provides them, so there the same test fails: a green
// run must not hide a test that never ran.
#include <cstdlib>
#include <cstring>

namespace qvtest {

inline bool RunningInCi() {
  const char* ci = std::getenv("CI");
  return ci && (std::strcmp(ci, "true") == 0 || std::strcmp(ci, "1") == 0);
}

}  // namespace qvtest

// GoogleTest: QV_SKIP_MISSING("jackd is not installed");
#define QV_SKIP_MISSING(reason)                                            \
  do {                                                                     \
    if (::qvtest::RunningInCi()) {                                         \
      GTEST_FAIL() << "CI lacks what this test needs: " << (reason);       \
    } else {                                                               \
      GTEST_SKIP() << (reason);                                            \
    }                                                                      \
  } while (false)

// Qt Test: QV_QSKIP_MISSING("parec is not installed");
#define QV_QSKIP_MISSING(reason)                                                    \
  do {                                                                              \
    if (::qvtest::RunningInCi()) QFAIL("CI lacks what this test needs: " reason);   \
    QSKIP(reason);                                                                  \
  } while (false)
