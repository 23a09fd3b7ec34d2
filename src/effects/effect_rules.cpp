/*
 * Decides from a path's text whether it names a VST 3 bundle, builds the captions of loaded
 * effects and computes panel and window sizes. The disk is not touched, so paths need not exist.
 */
#include "effects/effect_rules.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace qv {

bool IsVst3File(const std::string& path) {
  std::filesystem::path p(path);
  // With a trailing slash, as in "Name.vst3/", the file name is empty and the extension would be
  // too.
  if (!p.has_filename()) p = p.parent_path();
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".vst3";
}

std::string EffectBundleOf(const std::string& path) {
  // Climbs from the file towards the root and stops at the nearest bundle:
  // "/p/A.vst3/Contents/x86_64-linux/A.so" gives "/p/A.vst3". The root is its own parent, so the
  // loop ends once no relative part is left.
  for (std::filesystem::path p(path); p.has_relative_path(); p = p.parent_path())
    if (IsVst3File(p.string())) return p.string();
  return path;
}

std::string EffectCaption(bool vst3, int number, const std::string& path) {
  std::filesystem::path p(path);
  if (!p.has_filename()) p = p.parent_path();  // a bundle chosen as "Name.vst3/"
  return (vst3 ? "VST3_" : "VST2_") + std::to_string(number) + " " + p.filename().string();
}

std::string Lv2EffectCaption(int number, const std::string& name) {
  return "LV2_" + std::to_string(number) + " " + name;
}

TEffectFit FitEffect(bool vst3, int width, int height) {
  // One unknown dimension is enough to drop both. Otherwise a 600 x 400 editor gets a 632 x 455
  // window, with a panel of 616 x 416 for VST 2 and 600 x 400 for VST 3.
  if (width <= 0 || height <= 0) return {784, 461, 800, 500};
  if (vst3) return {width, height, width + 32, height + 55};
  return {width + 16, height + 16, width + 32, height + 55};
}

}  // namespace qv
