#pragma once
// The sequencer's display for the main window. The timer thread only collects a step's updates
// (a lock-free queue and a few atomics) and, at Publish, posts one event to the GUI thread unless
// one is still waiting there; it never takes a lock that the GUI thread holds. Calls on the GUI
// thread itself are shown at once. Updates still waiting at a Stop are dropped, so nothing the
// Stop has reset lights up again afterwards.
#include <array>
#include <atomic>
#include <memory>
#include <thread>

#include "platform/spsc_queue.h"
#include "sequencer/seq_interfaces.h"
#include "sequencer/seq_state.h"

namespace qv {

class IWindowContext;
class ITransportPartHost;
class TTransportPart;

class TFormSeqDisplay : public ISeqDisplay {
 public:
  TFormSeqDisplay(IWindowContext& context, TTransportPart& part, ITransportPartHost& host);

  // GUI thread, after the step timer is off: drop what is still waiting.
  void DropQueued();
  // Threads: GUI
  // Shows what the timer thread has published.
  void ShowPublished();

  void StepShown(int box, int step) override;
  void SlotInPlay(int slot) override;
  void EntryCursor(int track, int box, int step) override;
  void ResetKeys() override;
  void ShowNote(int note) override;
  void NoteCaption(int note) override;
  void Counted(int totPlydSBxs) override;
  void MidiError(const char* message) override;
  void Publish() override;

 private:
  static constexpr int kNone = -1;

  // What the timer thread hands over; a posted event may find it empty after a Stop.
  struct TMailbox {
    TSpscQueue<TSeqAction, 4096> Events;  // cursors and keyboard updates, in order
    std::atomic<int> Step{kNone};         // latest position-row item
    std::atomic<int> Slot{kNone};         // latest slot in play
    std::atomic<bool> Counted{false};
    std::atomic<bool> ErrorFull{false};  // Error holds a message the GUI has not shown
    std::array<char, 256> Error{};
    std::atomic<bool> Posted{false};  // an event is on its way to the GUI thread
  };

  bool OnGuiThread() const { return std::this_thread::get_id() == gui_; }
  void Add(const TSeqAction& a);
  void Apply(const TSeqAction& a);
  void ShowError(const char* message);

  IWindowContext& context_;
  TTransportPart& part_;
  ITransportPartHost& host_;
  std::thread::id gui_;
  std::unique_ptr<TMailbox> box_ = std::make_unique<TMailbox>();
};

}  // namespace qv
