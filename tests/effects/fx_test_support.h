#pragma once
// Shared by the plug-in host tests: a stereo sine pushed through an effect host block by block.
#include <cmath>
#include <string>
#include <vector>

#include "effects/effect_host.h"

namespace qv::test {

inline std::string TestPlugin(const std::string& name) {
  return std::string(QV_FX_PLUGIN_DIR) + "/fx_" + name + ".so";
}

struct TStereo {
  std::vector<float> L, R;
  explicit TStereo(size_t n = 0) : L(n), R(n) {}
  size_t size() const { return L.size(); }
};

inline TStereo Sine(size_t frames, double freq = 440, double rate = 44100, float amp = 0.5f) {
  TStereo s(frames);
  for (size_t i = 0; i < frames; ++i)
    s.L[i] = s.R[i] = amp * static_cast<float>(std::sin(2 * M_PI * freq * i / rate));
  return s;
}

// Runs in through the host in blocks of the given size (the last one may be shorter).
inline TStereo RunBlocks(IEffectHost& host, const TStereo& in, unsigned block) {
  TStereo out(in.size());
  for (size_t at = 0; at < in.size(); at += block) {
    const unsigned n = static_cast<unsigned>(std::min<size_t>(block, in.size() - at));
    const float* i[2] = {in.L.data() + at, in.R.data() + at};
    float* o[2] = {out.L.data() + at, out.R.data() + at};
    host.Process(i, o, n);
  }
  return out;
}

inline double Rms(const std::vector<float>& v, size_t from = 0) {
  double sum = 0;
  for (size_t i = from; i < v.size(); ++i) sum += double(v[i]) * v[i];
  return v.size() > from ? std::sqrt(sum / double(v.size() - from)) : 0;
}

}  // namespace qv::test
