#pragma once
// One user's session for the real program: its own config, data and temp folders and a
// properties file already there (no first start's questions); Start runs the program in it on
// the offscreen platform, with the rest of the test's environment (its sound server).
#include <gtest/gtest.h>
#include <spawn.h>

#include <filesystem>
#include <string>
#include <vector>

#include "project/prop_file.h"
#include "temp_dir.h"

extern char** environ;

namespace qvtest {

struct ProgramSession {
  TempDir root;
  std::filesystem::path config = root / "config", data = root / "data", tmp = root / "tmp";

  ProgramSession() {
    for (const auto& d : {config, data, tmp}) std::filesystem::create_directories(d);
    std::filesystem::create_directories(config / "MWRegistration");
    EXPECT_TRUE(qv::SavePropFile(Props(), qv::DefaultPropLines()));
  }
  std::filesystem::path Props() const { return config / "MWRegistration" / "Quintavel4Properties"; }

  // The program's process, -1 when it could not be started.
  pid_t Start(const std::string& program) const {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string kv = *e;
      if (kv.rfind("XDG_CONFIG_HOME=", 0) && kv.rfind("XDG_DATA_HOME=", 0) && kv.rfind("TMPDIR=", 0) &&
          kv.rfind("QT_QPA_PLATFORM=", 0))
        env.push_back(kv);
    }
    env.push_back("XDG_CONFIG_HOME=" + config.string());
    env.push_back("XDG_DATA_HOME=" + data.string());
    env.push_back("TMPDIR=" + tmp.string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (auto& kv : env) envp.push_back(kv.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    return pid;
  }
};

}  // namespace qvtest
