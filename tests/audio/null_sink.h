#pragma once
// A PulseAudio null sink of the test's own, loaded for as long as the object lives, so that the
// tests find a known device whether the machine runs a server of its own (a desktop) or only
// the one of scripts/sound-server.sh.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qvtest {

class NullSink {
 public:
  // channels 0: the server's default layout (stereo).
  explicit NullSink(unsigned channels = 0) {
    static std::atomic<int> counter{0};
    const std::string id = std::to_string(::getpid()) + "_" + std::to_string(counter++);
    name_ = "qvtest_" + id;
    description_ = "QvTestSink" + id;
    const std::string layout = channels ? " channels=" + std::to_string(channels) : std::string();
    const std::string cmd = "pactl load-module module-null-sink" + layout + " sink_name=" + name_ +
                            " sink_properties=device.description=" + description_ + " 2>/dev/null";
    if (FILE* pipe = ::popen(cmd.c_str(), "r")) {
      char line[64] = {};
      if (std::fgets(line, sizeof line, pipe)) module_ = std::atoi(line);
      if (::pclose(pipe) != 0) module_ = -1;
    }
  }
  ~NullSink() {
    if (module_ >= 0)
      std::system(("pactl unload-module " + std::to_string(module_) + " >/dev/null 2>&1").c_str());
  }
  NullSink(const NullSink&) = delete;
  NullSink& operator=(const NullSink&) = delete;

  bool Loaded() const { return module_ >= 0; }
  const std::string& Name() const { return name_; }                // the sink's PulseAudio name
  const std::string& Description() const { return description_; }  // the name devices are listed by
  std::string Monitor() const { return name_ + ".monitor"; }

 private:
  std::string name_;
  std::string description_;
  int module_ = -1;
};

}  // namespace qvtest
