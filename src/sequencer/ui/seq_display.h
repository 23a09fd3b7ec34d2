#pragma once
// The sequencer's display for the main window. Called on the timer thread: every update is
// queued to the GUI thread. Updates queued before a Stop are dropped, so nothing the Stop has
// reset lights up again afterwards.
#include <atomic>
#include <memory>

#include "sequencer/seq_interfaces.h"

namespace qv {

class TFormMain;

class TFormSeqDisplay : public ISeqDisplay {
 public:
  explicit TFormSeqDisplay(TFormMain& form);

  // GUI thread, after the step timer is off: drop what is still queued.
  void DropQueued() { ++*generation_; }

  void StepShown(int box, int step) override;
  void SlotInPlay(int slot) override;
  void EntryCursor(int track, int box, int step) override;
  void ResetKeys() override;
  void ShowNote(int note) override;
  void NoteCaption(int note) override;
  void Counted(int totPlydSBxs) override;
  void MidiError(const char* message) override;

 private:
  template <class F>
  void Post(F&& update);

  TFormMain& form_;
  std::shared_ptr<std::atomic<int>> generation_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace qv
