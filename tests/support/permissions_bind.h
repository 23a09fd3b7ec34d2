#pragma once
// A folder made read-only binds every user, root too: while a TPermissionsBind lives, the thread
// that made it works without the capabilities that pass over file permissions (its effective
// set; the permitted set keeps them, so they come back). Other threads keep theirs, so the code
// under test must write on this thread. CanWriteIn probes by writing: access() asks with the
// permitted set and says yes to root regardless.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace qvtest {

class TPermissionsBind {
 public:
  TPermissionsBind() {
    if (!Get(saved_)) return;
    __user_cap_data_struct data[2] = {saved_[0], saved_[1]};
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
      data[cap / 32].effective &= ~(1u << (cap % 32));
    dropped_ = Set(data);
  }
  ~TPermissionsBind() {
    if (dropped_) Set(saved_);
  }
  TPermissionsBind(const TPermissionsBind&) = delete;
  TPermissionsBind& operator=(const TPermissionsBind&) = delete;

 private:
  static bool Get(__user_cap_data_struct* data) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
  }
  static bool Set(__user_cap_data_struct* data) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
  }

  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

// Whether this thread can make a file in folder (the probe is removed again).
inline bool CanWriteIn(const std::filesystem::path& folder) {
  const std::string probe = (folder / ".write-probe").string();
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

}  // namespace qvtest
