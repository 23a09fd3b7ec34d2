#pragma once
// GoogleTest: parts of one test (rows of its table) that cannot run on this machine for want of a
// tool, a right or a device. In CI each fails, as QV_SKIP_MISSING does; elsewhere the other parts
// run and the test then ends as skipped with the reasons, never as passed.
#include <gtest/gtest.h>

#include <string>

#include "missing_resource.h"

namespace qvtest {

class TMissingParts {
 public:
  void Add(const std::string& reason) {
    if (RunningInCi())
      ADD_FAILURE() << "CI lacks what this test needs: " << reason;
    else
      reasons_ += (reasons_.empty() ? "" : "; ") + reason;
  }
  // Last in the test.
  void SkipIfAny() const {
    if (!reasons_.empty()) GTEST_SKIP() << reasons_;
  }

 private:
  std::string reasons_;
};

}  // namespace qvtest
