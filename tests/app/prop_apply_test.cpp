#include "app/prop_apply.h"
#include "record/record_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

using namespace qv;

namespace {

using Log = std::vector<std::string>;

// Logs every call; the timer is a flag that the test's clock loop ticks while it is on.
struct FakeHost : IPropApplyHost {
  TAppState& app;
  int& tag;
  Log log;
  bool playing = false;
  bool midiOpen = true;
  bool timer = false;
  bool effectActive = false;
  int throwAt = 0;  // stage number that throws, 0 none
  bool throwOnWrite = false;

  FakeHost(TAppState& a, int& t) : app(a), tag(t) {}
  bool ClockRunning() const override { return playing; }
  bool MidiOutOpen() const override { return midiOpen; }
  void PressStop() override {
    log.push_back("Stop");
    playing = false;
    // Stop completes the pending apply by starting the timer.
    if (app.PropOKStop) {
      app.PropOKStop = false;
      StartTimer();
    }
  }
  void AllChannelsNotesOff() override { log.push_back("NotesOff"); }
  void ResetKeys() override { log.push_back("ResetKeys"); }
  void StartTimer() override {
    if (!timer) log.push_back("StartTimer");
    timer = true;
  }
  void StopTimer() override {
    log.push_back("StopTimer");
    timer = false;
  }
  void SetBusyCursor(bool busy) override {
    if (!busy) log.push_back("Cursor");
  }
  void ApplyStage(TPropStage stage) override {
    log.push_back("Stage" + std::to_string(static_cast<int>(stage)) + (app.Progress ? "" : " not busy"));
    if (static_cast<int>(stage) == throwAt) throw std::runtime_error("device gone");
  }
  void WritePropFile() override {
    log.push_back("Write");
    if (throwOnWrite) throw std::runtime_error("disk full");
    if (app.PropPlaying) {
      app.PropPlaying = false;
      log.push_back("Play");
    }
  }
  bool EffectActive() const override { return effectActive; }
  void ReopenEffect() override { log.push_back("ReopenEffect"); }
  void ArmUndo() override { log.push_back("ArmUndo"); }
  void ShowError(const std::string& text) override { log.push_back("Error " + text); }
  void PressRec() override { log.push_back(std::string("Rec") + (app.Progress ? " busy" : "")); }

  // The clock: ticks while the timer runs, at most a bound so a stuck apply fails the test.
  int Run() {
    int ticks = 0;
    while (timer && ticks < 20) {
      PropApplyTick(tag, app, *this);
      ++ticks;
    }
    return ticks;
  }
};

const Log kStages{"Stage1", "Stage2", "Stage3", "Stage4", "Stage5", "Stage6", "Stage7"};

Log Concat(Log a, const Log& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(StagedApply, RunsEveryGroupInOrderThenWritesAndEnds) {
  struct Case {
    const char* name;
    bool playing;
    Log before;
    Log end;
  };
  const Case cases[] = {
      {"stopped",
       false,
       {"NotesOff", "ResetKeys", "StartTimer"},
       {"Write", "ArmUndo", "Cursor", "StopTimer"}},
      {"playing",
       true,
       {"Stop", "StartTimer", "NotesOff", "ResetKeys"},
       {"Write", "Play", "ArmUndo", "Cursor", "StopTimer"}},
  };
  for (const Case& c : cases) {
    TAppState app;
    int tag = 0;
    FakeHost host(app, tag);
    host.playing = c.playing;
    PropertiesOK(app, host);
    EXPECT_EQ(host.log, c.before) << c.name;
    host.log.clear();
    EXPECT_EQ(host.Run(), kPropTicks) << c.name;
    EXPECT_EQ(host.log, Concat(kStages, c.end)) << c.name;
    EXPECT_EQ(tag, 0) << c.name;
    EXPECT_FALSE(app.Progress) << c.name;
    EXPECT_FALSE(app.PropPlaying) << c.name;
    EXPECT_FALSE(app.PropOKStop) << c.name;
  }
}

TEST(StagedApply, NoMidiOutputSendsNothing) {
  TAppState app;
  int tag = 0;
  FakeHost host(app, tag);
  host.midiOpen = false;
  PropertiesOK(app, host);
  EXPECT_EQ(host.log, (Log{"ResetKeys", "StartTimer"}));
}

TEST(StagedApply, BusyDuringTheGroupsAndNoUndoPointUntilTheEnd) {
  TAppState app;
  app.Undo.WriteUndoProj = true;
  int tag = 0;
  FakeHost host(app, tag);
  PropertiesOK(app, host);
  for (int t = 1; t < kPropTicks; ++t) {
    PropApplyTick(tag, app, host);
    EXPECT_TRUE(app.Progress) << t;
    EXPECT_FALSE(app.Undo.WriteUndoProj) << t;
    EXPECT_EQ(tag, t);
  }
  PropApplyTick(tag, app, host);
  EXPECT_FALSE(app.Progress);
  EXPECT_FALSE(host.timer);
}

TEST(StagedApply, AnErrorEndsItsOwnTickOnly) {
  for (int stage = 1; stage <= 7; ++stage) {
    TAppState app;
    int tag = 0;
    FakeHost host(app, tag);
    host.playing = true;
    host.throwAt = stage;
    PropertiesOK(app, host);
    host.log.clear();
    EXPECT_EQ(host.Run(), kPropTicks) << stage;
    Log want = kStages;
    want.insert(want.begin() + stage, "Error device gone");
    EXPECT_EQ(host.log, Concat(want, {"Write", "Play", "ArmUndo", "Cursor", "StopTimer"})) << stage;
    EXPECT_FALSE(app.Progress) << stage;
  }
}

TEST(StagedApply, AFailedWriteStillEndsTheApply) {
  TAppState app;
  int tag = 0;
  FakeHost host(app, tag);
  host.throwOnWrite = true;
  PropertiesOK(app, host);
  host.log.clear();
  host.Run();
  EXPECT_EQ(host.log, Concat(kStages, {"Write", "Error disk full", "ArmUndo", "Cursor", "StopTimer"}));
  EXPECT_FALSE(app.Progress);
  EXPECT_EQ(tag, 0);
}

TEST(StagedApply, EffectReopensAtTheEndOnlyWhenItWasClosedForTheApply) {
  struct Case {
    bool willOpen, active, closeApp, lyrics;
    bool reopened, willOpenAfter;
  };
  const Case cases[] = {
      {true, false, false, false, true, false},
      {true, true, false, false, false, false},  // already open again: left alone
      {false, false, false, false, false, false},
      {true, false, true, false, false, true},  // exit pending: the flag stays
      {true, false, false, true, false, true},  // lyric run: the flag stays
  };
  for (const Case& c : cases) {
    TAppState app;
    app.WillOpenVst = c.willOpen;
    app.WillCloseApp = c.closeApp;
    app.AddProgress = c.lyrics;
    int tag = kPropTicks - 1;
    FakeHost host(app, tag);
    host.effectActive = c.active;
    PropApplyTick(tag, app, host);
    const bool reopened = std::find(host.log.begin(), host.log.end(), "ReopenEffect") != host.log.end();
    EXPECT_EQ(reopened, c.reopened) << c.willOpen << c.active << c.closeApp << c.lyrics;
    EXPECT_EQ(app.WillOpenVst, c.willOpenAfter) << c.willOpen << c.active << c.closeApp << c.lyrics;
  }
}

TEST(PropChoice, WhatCountsAsAChange) {
  TPropChoice live;
  live.MidiOut = 0;
  live.Instr = 38;
  live.SampleRate = 1;
  live.Bits = 1;
  live.Buffer = 1;
  live.Play = 0;
  live.Rec = 0;
  live.Channel = 1;
  live.Programs.fill(0);
  struct Case {
    const char* name;
    void (*change)(TPropChoice&);
    bool mIn;
    bool unchanged, song;
  };
  const Case cases[] = {
      {"nothing", [](TPropChoice&) {}, false, true, false},
      {"midi input clicked", [](TPropChoice&) {}, true, false, false},
      {"midi out", [](TPropChoice& c) { c.MidiOut = 1; }, false, false, false},
      {"sample rate", [](TPropChoice& c) { c.SampleRate = 3; }, false, false, false},
      {"bits", [](TPropChoice& c) { c.Bits = 2; }, false, false, false},
      {"buffer", [](TPropChoice& c) { c.Buffer = 0; }, false, false, false},
      {"play device", [](TPropChoice& c) { c.Play = 1; }, false, false, false},
      {"record device", [](TPropChoice& c) { c.Rec = -1; }, false, false, false},
      {"instrument", [](TPropChoice& c) { c.Instr = 40; }, false, false, true},
      {"channel", [](TPropChoice& c) { c.Channel = 3; }, false, false, true},
      {"program of channel 16", [](TPropChoice& c) { c.Programs[15] = 5; }, false, false, true},
  };
  for (const Case& c : cases) {
    TPropChoice dialog = live;
    c.change(dialog);
    EXPECT_EQ(PropChoiceUnchanged(c.mIn, dialog, live), c.unchanged) << c.name;
    EXPECT_EQ(PropChoiceChangesSong(dialog, live), c.song) << c.name;
  }
}

}  // namespace

// Rec pressed right after OK, on every road the apply takes (OK's Stop still pending, before the
// first tick, during the groups, at the last one): held, and pressed once the new devices are
// set and the program is no longer busy, after Play when OK stopped the song. Once the apply is
// over Rec runs at once; an exit under way drops it.
TEST(StagedApply, RecRightAfterOkWaitsForTheNewDevices) {
  const struct {
    const char* what;
    bool playing;
    int pressAt;  // ticks run before Rec is pressed; -1: while OK's Stop is pending
    Log end;
  } cases[] = {
      {"while OK's Stop is pending", true, -1, {"Write", "Play", "ArmUndo", "Cursor", "StopTimer", "Rec"}},
      {"before the first tick", false, 0, {"Write", "ArmUndo", "Cursor", "StopTimer", "Rec"}},
      {"during the groups", false, 3, {"Write", "ArmUndo", "Cursor", "StopTimer", "Rec"}},
      {"at the last group", true, kPropTicks - 1, {"Write", "Play", "ArmUndo", "Cursor", "StopTimer", "Rec"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TAppState app;
    int tag = 0;
    FakeHost host(app, tag);
    host.playing = c.playing;
    if (c.pressAt < 0) {
      // Stop completes later (the song's last step): OK leaves the apply to it.
      host.playing = false;
      app.PropPlaying = app.PropOKStop = true;
      EXPECT_TRUE(HoldRecordForApply(app, host.timer));
      host.PressStop();
    } else {
      PropertiesOK(app, host);
      for (int t = 0; t < c.pressAt; ++t) PropApplyTick(tag, app, host);
      EXPECT_TRUE(HoldRecordForApply(app, host.timer));
    }
    host.log.clear();
    host.Run();
    const Log tail(host.log.end() - static_cast<std::ptrdiff_t>(std::min(host.log.size(), c.end.size())),
                   host.log.end());
    EXPECT_EQ(tail, c.end);
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "Rec"), 1);
    EXPECT_FALSE(app.RecAfterProp);
    EXPECT_FALSE(HoldRecordForApply(app, host.timer));  // over: Rec runs at once
  }
  TAppState app;
  int tag = 0;
  FakeHost host(app, tag);
  PropertiesOK(app, host);
  EXPECT_TRUE(HoldRecordForApply(app, host.timer));
  app.WillCloseApp = true;
  host.Run();
  EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "Rec"), 0);
  EXPECT_FALSE(HoldRecordForApply(app, false));
}
