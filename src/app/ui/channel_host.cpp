// What the channel part is given of the window: the MIDI output in use, the Properties twins,
// the cells, the transport's and the project's commands. GUI thread only.
#include <QComboBox>

#include "app/ui/form_hosts.h"
#include "app/ui/form_main.h"
#include "app/ui/form_prop.h"
#include "app/ui/secondary_windows.h"
#include "grid/ui/cell_grid_view.h"
#include "lyrics/ui/lyrics_part.h"
#include "midi/ui/midi_devices_part.h"

namespace qv {

class TChannelHost final : public IChannelHost {
 public:
  explicit TChannelHost(TFormMain& form) : f_(form) {}
  IMWMIDIOut* MidiOut() override { return f_.FMidiOut; }
  // The twins stand in the window's test panel, made by the MIDI devices.
  QComboBox& GroupList() override { return *f_.MidiDevices().CBoxGroup(); }
  QComboBox& InstrumentList() override { return *f_.MidiDevices().CBoxMInstr(); }
  void CellsChanged(const std::vector<int>& cells) override {
    if (f_.CellGrid) f_.CellGrid->UpdateCells(cells);
  }
  void ShowGlyph(QToolButton& button, const char* file) override { f_.SetGlyph(&button, file); }
  void ShowChannelProperties(bool instruments) override {
    f_.FormProp->ShowInstrumentList(instruments);
    f_.FormProp->exec();
  }
  void ToggleLargeKeyboard() override { f_.SpBtnEnlargeClick(); }
  void Play() override { f_.Transport().SpBtnPlayClick(); }
  void Pause() override { f_.Transport().SpBtnPauseClick(); }
  void SaveProject() override { f_.Project().SpBtnSaveProjClick(); }
  void Undo() override { f_.Project().SpBtnUndoClick(); }
  void Redo() override { f_.Project().SpBtnRedoClick(); }
  void Exit() override { f_.SpBtnExitClick(); }
  void AddSyllable() override { f_.Lyrics().AddSyllable(); }

 private:
  TFormMain& f_;
};

void TFormMain::InitChannels() {
  hosts_->Channels = std::make_unique<TChannelHost>(*this);
  channels_ = std::make_unique<TChannelPart>(Context(), *hosts_->Channels);
}

}  // namespace qv
