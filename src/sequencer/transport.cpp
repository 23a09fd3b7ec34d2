/*
 * Decides the order of host calls for Play, Pause and Stop and keeps the transport flags in step
 * with them. Each function first checks whether it applies; a call that changes nothing still sets
 * the display, so that the buttons agree with the real state. A Stop with the effect window open
 * only closes that window and returns, and the work is done when Stop comes again. Requests that
 * had to wait for silence are flags in TAppState, which CompleteDeferredRequests works through
 * near the end of Stop.
 */
#include "sequencer/transport.h"

namespace qv {
namespace {

void ShowActualState(const TAppState& app, ITransportHost& host) {
  if (app.Transport.Paused)
    host.ShowTransport(TTransportShow::Paused);
  else if (host.ClockRunning())
    host.ShowTransport(TTransportShow::Playing);
  else
    host.ShowTransport(TTransportShow::Stopped);
}

}  // namespace

void TransportPlay(const TProject& song, TAppState& app, ITransportHost& host) {
  if (!host.LyricRunActive() && !host.ClockRunning()) {
    // Put back after the start, so whatever the host calls do to ProjChange, Play leaves it
    // unchanged.
    const bool projChange = app.ProjChange;
    bool manual = false;
    for (int t = 1; t <= kNoteTracks; ++t) {
      if (!song.Note(t).ManualEntry) continue;
      manual = true;
      host.ClearNoteTrack(t);
    }
    if (manual) host.SetRepeatCount(1);
    // Cleared before StartSequencer, since voices stay silent while it is set.
    app.Transport.Stoppa = false;
    host.SetClockRunning(true);
    host.StartSequencer();
    app.Transport.Paused = false;
    if (!app.Files.sRecFileName.empty() && !app.Transport.Recording) host.StartRecording();
    if (host.StartOrResumeAudioFile()) app.Transport.PlayingA = true;
    host.ResumeBeatPlayers();
    app.ProjChange = projChange;
  }
  host.ShowTransport(TTransportShow::Playing);
}

void TransportPause(TAppState& app, ITransportHost& host, TPauseBy by) {
  const bool user = by == TPauseBy::User;
  if (host.LyricRunActive() || app.Transport.Paused || !host.ClockRunning()) {
    if (host.LyricRunActive())
      host.ShowTransport(TTransportShow::Playing);
    else
      ShowActualState(app, host);
    return;
  }
  // Only the user is refused here; a pause by the program goes on even while a take records.
  if (user && !app.Files.sRecFileName.empty() && app.Transport.Recording) {
    host.ShowTransport(TTransportShow::PlayingRecording);
    host.ShowMessage(kRecordingInProgress);
    return;
  }
  if (user && host.EffectWindowVisible() && host.EffectWindowHoldsVst3()) {
    host.ShowTransport(TTransportShow::Playing);
    host.ShowMessage(kVst3InProgress);
    return;
  }
  app.Transport.Stoppa = true;
  host.PauseSequencer(by);
  host.SetClockRunning(false);
  app.Transport.Paused = true;
  // PlayingA tells whether a player took part, so it is cleared only after this test.
  if (app.Transport.PlayingA) host.PauseAudioFile();
  app.Transport.PlayingA = false;
  host.PauseBeatPlayers();
  host.Wait(50);
  host.FlushAudioOutputs();
  host.RestoreKeyboardChannel();
  host.DisableRecorders();  // the program's pause holds a take with the song
  if (!app.Transport.PlayAKar) host.SetLyricsEditable(true);
  host.ShowTransport(TTransportShow::Paused);
}

void ReopenEffect(TAppState& app, ITransportHost& host) {
  const bool reopen =
      app.WillOpenVst && host.EffectChosen() && !host.EffectWindowVisible() && !host.EffectActive();
  // Cleared whether or not the effect reopens, so a request counts once.
  app.WillOpenVst = false;
  if (!reopen) return;
  host.Wait(50);
  host.OpenVstEff();
}

void CompleteDeferredRequests(TAppState& app, ITransportHost& host) {
  // New settings come first: this branch returns, and the open, close and import requests keep
  // their flags.
  if (app.PropOKStop) {
    app.PropOKStop = false;
    if (app.WillCloseApp) return;
    ReopenEffect(app, host);
    if (!app.Files.sRecFileName.empty()) {
      app.Transport.Recording = false;
      host.DiscardRecording();
    }
    host.StartStagedApply();
    return;
  }
  if (app.ClosingRec || host.LyricRunActive()) return;
  if (host.RecordingFileOpen()) {
    // Set before the call, so that a further pass through this function returns early while the
    // recording is being closed.
    app.ClosingRec = true;
    host.CloseRecording();
  } else if (!app.WillCloseApp) {
    if (app.WillOpenA) host.CloseAudioFileAndOpenChosen();
    if (app.WillOpenProj || app.WillCloseProj) {
      // A changed project leads to the save question instead of being closed at once.
      if (app.ProjChange)
        host.AskSaveProj();
      else
        host.CloseProj();
    }
    if (app.WillImport) {
      app.WillImport = false;
      host.ImportTr();
    }
  }
  if (app.WillCloseApp || host.LyricRunActive()) return;
  ReopenEffect(app, host);
}

void TransportStop(TAppState& app, ITransportHost& host) {
  if (host.ClockRunning() || app.Transport.Paused) {
    if (host.EffectWindowVisible()) {
      // Remembers the effect for ReopenEffect, which the second Stop reaches through
      // CompleteDeferredRequests.
      app.WillOpenVst = true;
      host.CloseEffectWindowForStop();
      return;
    }
    app.Transport.Stoppa = true;
    host.SetClockRunning(false);
    host.StopSequencer();
    host.SilenceAudio();
    app.Transport.iTimeSec = 0;
    app.Transport.Paused = false;
    if (!app.WasPlay) host.ReleaseManualEntryButtons();
    app.WasPlay = false;
    host.DisableAudioSwitches();
    host.Wait(50);
    host.RewindAudioAndLyrics();
    // Reset after the sequencer has stopped and the wait is over.
    app.Transport.SeqStop = false;
    app.Transport.Lnr = app.Transport.PlydSBxs = app.Transport.TotPlydSBxs = 0;
    app.Transport.StepNr = 0;
    host.ResetPlayDisplays();
    host.RestoreKeyboardChannel();
    app.Transport.PlayingA = false;
    host.ResetSelectionAndStrip();
    CompleteDeferredRequests(app, host);
  }
  host.ShowTransport(TTransportShow::Stopped);
  if (host.LyricRunActive()) host.EndLyricRun();
  // While a recording is still being closed the exit is held back.
  if (app.WillCloseApp && !app.ClosingRec) host.ContinueExit();
}

}  // namespace qv
