// The recording commands' host: what Record, Close recording and the take's start ask of the
// window, answered by the recording controls and the part's host.
#include "record/ui/record_command_host.h"

#include <QApplication>
#include <QComboBox>
#include <QProgressBar>
#include <QSlider>
#include <QToolButton>
#include <filesystem>
#include <mutex>

#include "grid/cell_marks.h"
#include "record/io/recorder.h"
#include "record/record_rules.h"
#include "record/ui/record_part.h"
#include "song/song_lock.h"
#include "song/song_types.h"
#include "window/app_state.h"
#include "window/ui/window_context.h"

namespace qv {

bool TRecordCommandHost::ClockRunning() const { return p_.host_.ClockRunning(); }
// A combo box with nothing selected has index -1.
bool TRecordCommandHost::RecordDeviceChosen() const { return p_.rec_->currentIndex() >= 0; }
bool TRecordCommandHost::FileOpen() const { return p_.RecordingFileOpen(); }
bool TRecordCommandHost::FileExists(const std::string& path) const {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as an
  // existing file. With the error code passed in, a failed look does not throw.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}
bool TRecordCommandHost::AudioFileOpen() const { return p_.host_.AudioFileOpen(); }
bool TRecordCommandHost::StopDown() const { return p_.host_.StopDown(); }

TChosenFile TRecordCommandHost::AskRecFile(int filterIndex) {
  TChosenFile chosen;
  // Set before the dialog call, which takes the filter index as well as the filter list.
  chosen.FilterIndex = filterIndex;
  chosen.Name = p_.context_.Dialogs().SaveFileFiltered(kRecDialogTitle, kRecFilter, p_.host_.RecordDialogStart(),
                                                       chosen.FilterIndex);
  p_.host_.RememberRecordFolder(chosen.Name);
  return chosen;
}
TDlgAnswer TRecordCommandHost::Confirm(const std::string& question) {
  return p_.context_.Dialogs().Confirm(question, TDlgButtons::YesNoCancel);
}
void TRecordCommandHost::ShowMessage(const std::string& text) { p_.context_.Dialogs().ShowMessage(text); }

void TRecordCommandHost::ShowLyricRunBusy() {
  p_.host_.ShowLyricRunBusy();
  // After the host has shown its own state, the Record button is released and its light put out,
  // since no take begins.
  ShowRec(false, false);
}
void TRecordCommandHost::ShowRec(bool down, bool lit) { p_.ShowRec(down, lit); }
void TRecordCommandHost::ShowPanelMess(const std::string& text) { p_.context_.ShowStatus(text); }
void TRecordCommandHost::ShowProgress(int value) {
  p_.progress_->setValue(value);
  // repaint draws at once, where setValue alone may leave the drawing to the event loop, which
  // does not run while a command holds the GUI thread.
  p_.progress_->repaint();
}
void TRecordCommandHost::ClearRecMeters() { p_.ClearRecMeters(); }
void TRecordCommandHost::SetBusyCursor(bool busy) {
  if (busy) {
    // Qt stacks override cursors. Pushing only onto an empty stack keeps repeated busy calls from
    // piling up; the other branch empties the stack whole, including a cursor set elsewhere.
    if (!QApplication::overrideCursor()) QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  }
}

void TRecordCommandHost::ApplyRecordFormat() {
  p_.CBoxSRateChange();
  p_.CBoxBitsChange();
}
// Gathers the settings from the recording controls and runs the recorder's two steps, returning
// the first error or an empty one. Format, buffer and device are read from p_.Rec, not from the
// boxes, so they must be up to date there before the call.
TRecordError TRecordCommandHost::StartRecorder(const std::string& file, const std::string& ext) {
  TRecordSettings s;
  s.File = file;
  s.Ext = ext;
  s.SampleRate = static_cast<unsigned>(p_.Rec.Format.SampleRate);
  s.Bits = p_.Rec.Format.Bits;
  s.BufferFrames = static_cast<unsigned>(p_.Rec.iBufSize);
  s.Device = p_.Rec.Device;
  s.RescueFolder = p_.host_.DefaultRecordFolder();
  TRecorder& r = p_.Recorder();
  // Set ahead of Prepare and Start, so the take begins at the slider's level and not at one from
  // before.
  r.SetLevel(RecLevel(p_.level_->value()));
  TRecordError error = r.Prepare(s);
  // An error converts to true when it holds a code, so Start runs only after Prepare succeeded.
  if (!error) error = r.Start();
  return error;
}
// True means the take has ended and end is filled. False means the close is still under way: end
// is untouched, and the caller must leave the rest to the later notice.
bool TRecordCommandHost::FinishRecorder(TRecordEnd& end) {
  TRecorder& r = p_.Recorder();
  r.BeginFinish();
  // Asked right after BeginFinish, so a take whose threads are already done closes in this same
  // call, and Finish is not called here while they still run.
  if (r.Finished()) {
    end = r.Finish();
    return true;
  }
  // The recorder's threads stop the capture (a server that does not answer is waited for
  // there) and write out what is left; the window is told when they are done.
  p_.CloseRecordingWhenFinished();
  return false;
}
void TRecordCommandHost::AllNotesOffEveryChannel() { p_.host_.AllNotesOffEveryChannel(); }
void TRecordCommandHost::CheckCells() {
  // Held over both the reading of the grid and the storing of the result, so the marks match one
  // state of the song.
  std::lock_guard lock(SongLock());
  // The qv:: is needed: without it the name would find this method itself, not the free function.
  p_.context_.App().CellUsed = qv::CheckCells(p_.context_.Song().Grid);
}

void TRecordCommandHost::PressStop() { p_.host_.PressStop(); }
void TRecordCommandHost::AskSaveProj() { p_.host_.AskSaveProj(); }
void TRecordCommandHost::CloseProj() { p_.host_.CloseProj(); }
void TRecordCommandHost::CloseAudioFileAndOpenChosen() { p_.host_.CloseAudioFileAndOpenChosen(); }
void TRecordCommandHost::ImportTr() { p_.host_.ImportTr(); }

}  // namespace qv
