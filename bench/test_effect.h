#pragma once
// Our test gain plug-in in its helper, from the build folder the benchmark runs in: the VST 2 one,
// or the LV2 bundle that does the same work; none (the benchmark told why) when the helper or the
// plug-in is not built.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "effects/io/fx_proxy.h"

namespace qvbench {

inline std::filesystem::path BuildDir() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
}

inline std::unique_ptr<qv::TFxProxy> StartTestGain(benchmark::State& state,
                                                   qv::EFxKind kind = qv::EFxKind::Vst2) {
  const std::filesystem::path build = BuildDir();
  const std::filesystem::path plugin =
      kind == qv::EFxKind::Lv2 ? build / "tests/lv2bundles/gain.lv2" : build / "tests/fxplugins/fx_gain.so";
  qv::TFxError error;
  auto fx = qv::TFxProxy::Start(plugin.string(), kind, error, (build / "quintavel-fxhost").string());
  if (!fx)
    state.SkipWithError(("no helper or test plug-in: build them first. " + qv::FxErrorText(error)).c_str());
  return fx;
}

}  // namespace qvbench
