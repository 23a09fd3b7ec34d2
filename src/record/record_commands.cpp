/*
 * Takes a recording through idle, armed, recording and closing, with the host doing the work on
 * screen and on disk. A non-empty DlgFileName marks a take as armed or running, and the host's
 * FileOpen tells the two apart. RecordCommand arms a chosen name and goes straight to
 * StartRecording when the clock runs. CloseRecordingCommand drops a take that is only armed, or
 * has the host finish an open file; Progress then stays true until CloseRecordingDone clears it
 * and carries out the requests waiting in the Will flags.
 */
#include "record/record_commands.h"

#include "record/record_rules.h"
#include "sequencer/transport.h"

namespace qv {
namespace {

// Leaves DlgFileName alone, so a caller dropping a take must clear it too, or the take still
// counts as armed.
void Disarm(TAppState& app, TRecordState& rec, IRecordHost& host) {
  app.Files.sRecFileName.clear();
  rec.sRext = ".wav";
  host.ShowPanelMess("");
  host.ShowRec(false, false);
}

// After a refusal: an armed or running recording stays as it is, anything else is disarmed.
void KeepOrDisarm(TAppState& app, TRecordState& rec, IRecordHost& host) {
  if (!rec.DlgFileName.empty())
    host.ShowRec(true, host.FileOpen());
  else
    Disarm(app, rec, host);
}

void DisarmAfterFailure(TAppState& app, TRecordState& rec, IRecordHost& host, const std::string& message) {
  app.Transport.Recording = false;
  rec.DlgFileName.clear();
  Disarm(app, rec, host);
  host.ApplyRecordFormat();
  host.ShowMessage(message);
}

void CompleteStopRequests(TAppState& app, IRecordHost& host) {
  // WillImport is not counted here: with an empty song and only an import waiting, Stop is pressed
  // first and the import follows. With WillCloseApp set this branch is skipped, so Stop is pressed
  // once, below.
  const bool requests = app.WillCloseApp || app.WillCloseProj || app.WillOpenProj || app.WillOpenA;
  if (!host.AudioFileOpen() && !app.CellUsed && !requests && !host.StopDown()) {
    // Recorded over an empty song: playback ends too.
    app.Transport.Stoppa = true;
    host.PressStop();
  }
  if (app.WillCloseApp) {
    app.Transport.Stoppa = true;
    host.PressStop();
  }
  if (app.WillOpenProj || app.WillCloseProj) {
    app.Transport.Stoppa = true;
    if (app.ProjChange)
      host.AskSaveProj();
    else
      host.CloseProj();
  }
  if (app.WillOpenA) {
    app.Transport.Stoppa = true;
    host.CloseAudioFileAndOpenChosen();
  }
  if (app.WillImport) {
    // Cleared before the call, so the request is spent by the time the import runs.
    app.WillImport = false;
    host.ImportTr();
  }
}

}  // namespace

void RecordingDeviceFailed(TAppState& app, TRecordState& rec, IRecordHost& host, const TRecordError& error) {
  DisarmAfterFailure(app, rec, host, RecordErrorMessage(error));
}

bool StartRecording(TAppState& app, TRecordState& rec, IRecordHost& host) {
  host.ApplyRecordFormat();
  if (const TRecordError error = host.StartRecorder(app.Files.sRecFileName, rec.sRext)) {
    DisarmAfterFailure(app, rec, host, RecordErrorMessage(error));
    return false;
  }
  host.ShowPanelMess(FileNameOnly(app.Files.sRecFileName));
  app.Transport.Recording = true;
  host.ShowRec(true, true);
  return true;
}

void RecordCommand(TAppState& app, TRecordState& rec, IRecordHost& host) {
  if (app.AddProgress) {
    host.ShowLyricRunBusy();
    host.ShowMessage(kAddingBusy);
    return;
  }
  if (!host.RecordDeviceChosen()) {
    host.ShowMessage(kNoRecDeviceRecord);
    app.WarnaRecDev = false;
    rec.DlgFileName.clear();
    Disarm(app, rec, host);
    return;
  }
  if (app.Progress) {
    host.ShowMessage(kBusyMessage);
    KeepOrDisarm(app, rec, host);
    return;
  }
  if (host.FileOpen()) {
    host.ShowMessage(kRecordingInProgress);
    KeepOrDisarm(app, rec, host);
    return;
  }
  app.DlgBox = true;
  // No file is open and Progress is false at this point, so this takes one of the short paths and
  // returns with DlgFileName empty.
  CloseRecordingCommand(app, rec, host);  // disarms what is armed
  const TChosenFile chosen = host.AskRecFile(rec.FilterIndex);
  if (chosen.Name.empty()) {
    app.DlgBox = false;
    host.ApplyRecordFormat();
    CloseRecordingCommand(app, rec, host);
    app.Progress = false;
    host.SetBusyCursor(false);
    return;
  }
  rec.FilterIndex = RecFilterFor(chosen.Name, chosen.FilterIndex);
  rec.sRext = RecExtension(rec.FilterIndex);
  const std::string name = RecFileName(chosen.Name, rec.sRext);
  rec.DlgFileName = name;
  app.Files.sRecFileName = name;
  // The names are already set here, so on any answer but Yes the close below finds an armed take
  // without a file and clears both.
  if (host.FileExists(name) && host.Confirm(ReplaceQuestion(name)) != TDlgAnswer::Yes) {
    app.DlgBox = false;
    CloseRecordingCommand(app, rec, host);
    return;
  }
  app.DlgBox = false;
  const bool now = host.ClockRunning();
  host.ShowPanelMess(now ? FileNameOnly(name) : ArmedMessage(name, rec.Device));
  host.ShowRec(true, false);
  host.ApplyRecordFormat();
  if (now && !app.Files.sRecFileName.empty()) StartRecording(app, rec, host);
}

void CloseRecordingCommand(TAppState& app, TRecordState& rec, IRecordHost& host) {
  if (app.Progress) {
    host.ShowMessage(kBusyMessage);
    KeepOrDisarm(app, rec, host);
    return;
  }
  // Comes after the busy check: a refused close leaves the transport recording.
  app.Transport.Recording = false;
  if (rec.DlgFileName.empty()) {
    app.ClosingRec = false;
    Disarm(app, rec, host);
    return;
  }
  if (!host.FileOpen()) {
    app.ClosingRec = false;
    rec.DlgFileName.clear();
    Disarm(app, rec, host);
    host.ApplyRecordFormat();
    return;
  }
  app.ClosingRec = true;
  // Set before FinishRecorder, which may return false with the file still being finished; until
  // CloseRecordingDone runs, Record and Close recording answer with the busy message.
  app.Progress = true;
  host.SetBusyCursor(true);
  host.ShowProgress(50);
  host.AllNotesOffEveryChannel();
  TRecordEnd end;
  if (host.FinishRecorder(end)) CloseRecordingDone(app, rec, host, end);
}

void CloseRecordingDone(TAppState& app, TRecordState& rec, IRecordHost& host, const TRecordEnd& end) {
  host.ShowProgress(100);
  // Copied because Disarm empties sRecFileName, and the messages below still need the name.
  const std::string file = app.Files.sRecFileName;
  rec.DlgFileName.clear();
  Disarm(app, rec, host);
  host.ApplyRecordFormat();
  app.ClosingRec = false;
  host.ShowProgress(0);
  host.ClearRecMeters();
  app.Progress = false;
  host.SetBusyCursor(false);
  // Must precede CompleteStopRequests, which reads the CellUsed recomputed here.
  host.CheckCells();
  const std::string error = RecordEndMessage(end);
  if (error.empty()) host.ShowPanelMess(WrittenMessage(file));
  if (!error.empty()) host.ShowMessage(error);
  const std::string lost = LostSoundMessage(file, end.LostFrames, end.Rate);
  if (!lost.empty()) host.ShowMessage(lost);
  CompleteStopRequests(app, host);
}

bool HoldRecordForApply(TAppState& app, bool applyRunning) {
  // A closing program holds nothing back.
  if (app.WillCloseApp || !(applyRunning || app.PropOKStop)) return false;
  app.RecAfterProp = true;
  return true;
}

}  // namespace qv
