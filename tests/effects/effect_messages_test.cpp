/*
 * Checks the two forms a TFxError takes outside the code that raised it: the words shown to the
 * user and the text sent over the helper's socket. A table of errors goes through FxErrorText and
 * then through FxErrorToWire and back, where the same error must come out. Malformed wire texts
 * are tried separately and must all read as NotAPlugin.
 */
#include "effects/effect_messages.h"

#include <gtest/gtest.h>

#include "effects/io/fx_link.h"

namespace {

using qv::EFxError;
using qv::TFxError;

// Each code with its data gives its words, and crosses the helper's socket whole.
TEST(EffectMessages, EachLoadErrorGivesItsWordsAndCrossesTheWire) {
  // A row gives the code, then the path or name concerned, the reason and two channel counts; what
  // is left out stays at its default. NotLoadable stands twice, since it shows the reason alone if
  // there is one and "cannot be loaded" if not.
  const struct Row {
    TFxError error;
    const char* text;
  } rows[] = {
      {{EFxError::NoSocket, {}, "Too many open files"}, "Too many open files"},
      {{EFxError::HelperNotStarted, "/opt/qv/quintavel-fxhost", "No such file or directory"},
       "cannot start /opt/qv/quintavel-fxhost: No such file or directory"},
      {{EFxError::HelperSilent}, "the plug-in helper did not answer"},
      {{EFxError::NotAPlugin}, "not a plug-in"},
      {{EFxError::FileRefused, "/fx/a.so", "not a regular file"}, "/fx/a.so: not a regular file"},
      {{EFxError::NoBinary, "/fx/A.vst3"}, "/fx/A.vst3: no plug-in binary in the bundle"},
      {{EFxError::NotLoadable, "/fx/a.so", "/fx/a.so: invalid ELF header"}, "/fx/a.so: invalid ELF header"},
      {{EFxError::NotLoadable, "/fx/a.so"}, "cannot be loaded"},
      {{EFxError::NoVst2Entry, "/fx/a.so"}, "no VST 2 entry point"},
      {{EFxError::NoEffect, "/fx/a.so"}, "the entry point returned no effect"},
      {{EFxError::ChannelCount, "/fx/a.so", {}, 2, 100000000},
       "the effect claims 2 inputs and 100000000 outputs"},
      {{EFxError::NoVst3Entry, "/fx/A.vst3/x.so"}, "no VST 3 module entry"},
      {{EFxError::NoFactory, "/fx/A.vst3/x.so"}, "the module returned no factory"},
      {{EFxError::NoAudioEffect, "/fx/A.vst3/x.so"}, "no audio effect in the module"},
      {{EFxError::NoProcessing, "/fx/A.vst3/x.so"}, "the component processes no audio"},
      {{EFxError::Lv2NotInstalled, "urn:qv:none"}, "urn:qv:none: no such LV2 plug-in is installed"},
      {{EFxError::Lv2NoBinary, "/lv2/a.lv2/a.so"}, "/lv2/a.lv2/a.so: the LV2 plug-in's binary is missing"},
      {{EFxError::Lv2MissingFeature, "urn:qv:a", "urn:qv:feature"},
       "urn:qv:a requires the LV2 feature urn:qv:feature, which the host lacks"},
      {{EFxError::Lv2NotInstantiated, "urn:qv:a"}, "urn:qv:a: the LV2 plug-in could not be instantiated"},
      // A file name with a line break and digits in it, a reason with spaces: data, not words.
      {{EFxError::FileRefused, "/fx/7 8\n9.so", "Permission denied"}, "/fx/7 8\n9.so: Permission denied"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(qv::FxErrorText(r.error), r.text) << r.text;
    // The errors are compared and not their texts, because some words leave data out: NoVst2Entry
    // carries /fx/a.so, which its sentence does not mention.
    EXPECT_EQ(qv::FxErrorFromWire(qv::FxErrorToWire(r.error)), r.error) << r.text;
  }
  // A default error means that nothing went wrong, and it has no words.
  EXPECT_EQ(qv::FxErrorText({}), "");
}

// What is not a well-formed error from the helper reads as a refusal without a reason.
TEST(EffectMessages, AMalformedErrorFromTheHelperIsNotAPlugin) {
  // Among these are a bare prefix, numbers without a valid error behind them, a body of only three
  // characters, and text that lacks the prefix altogether.
  for (const char* data : {"err", "err ", "err 99 0 0 0\n", "err 0 0 0 0\n", "err 4 0 0 50\n/fx", "garbage"})
    EXPECT_EQ(qv::FxErrorFromWire(data), TFxError(EFxError::NotAPlugin)) << data;
}

}  // namespace
