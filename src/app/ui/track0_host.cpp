// What track 0's part is given of the window: the other parts it hands work to.
#include "app/ui/form_main.h"
#include "soundserver/ui/audio_devices_part.h"
#include "edit/ui/track_rows_part.h"
#include "lyrics/ui/lyrics_part.h"

namespace qv {

// Passes track 0's requests on to the window's other parts: the audio devices, the track rows, the
// transport, the lyrics and the remembered folders. It holds nothing but a reference to the main
// window and asks it for the part at each call, so it sees the part and the MIDI output of that
// moment.
class TTrack0Host final : public ITrack0Host {
 public:
  explicit TTrack0Host(TFormMain& form) : f_(form) {}
  void OpenPendingStream() override { f_.AudioDevices().OpenPendingStream(); }
  void OpenWave(int track) override { f_.Tracks().SpBtnOpenWaveClick(track); }
  void CloseWave(int track) override { f_.Tracks().SpBtnCloseWaveClick(track); }
  void StopSong() override { f_.Transport().SpBtnStopClick(); }
  void StopReset() override { f_.Transport().StopReset(); }
  void ShowNoteTracks() override { f_.Tracks().Stp1_4(); }
  void ShowVolumeHint(int track) override { f_.Tracks().ShowVolumeHint(track); }
  std::string AudioDialogFolder() override { return f_.Folders.AudioDialogFolder(); }
  void RememberAudioFolder(const std::string& path) override { f_.Folders.RememberAudioFolder(path); }
  IMWMIDIOut* MidiOut() override { return f_.FMidiOut; }
  void LoadTimingFor(const std::string& audioPath) override { f_.Lyrics().LoadTimingFor(audioPath); }
  void LyricsAudioClosed() override { f_.Lyrics().LyricsAudioClosed(); }
  void LyricsAudioEnded() override { f_.Lyrics().LyricsAudioEnded(); }

 private:
  TFormMain& f_;
};

// The caller owns the host, but not the form behind it: the form must outlive the host.
std::unique_ptr<ITrack0Host> MakeTrack0Host(TFormMain& form) { return std::make_unique<TTrack0Host>(form); }

}  // namespace qv
