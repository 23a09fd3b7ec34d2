#pragma once
// The audio devices of the main window: the play list (CBoxPlay) and the stream it opens, the
// user's play and record choices, and the watch that follows the sound server and the device in
// use: a lost device moves the sound to the default one, a server that went away is waited for
// with the song held where it stood. GUI thread only (news from the watch's thread is handed
// over by TSoundServerLink).
#include <QObject>
#include <functional>
#include <string>
#include <vector>

#include "soundserver/device_choice.h"
#include "soundserver/ui/play_devices.h"
#include "window/ui/device_seams.h"
#include "window/ui/window_part.h"

class QComboBox;
class QTimer;

namespace qv {

class TOutputOpening;

// What the audio devices need of the rest of the window beyond its context.
class IAudioDevicesHost {
 public:
  virtual ~IAudioDevicesHost() = default;
  // The devices of one direction as listed now; whether the program lists them at all; whether
  // the lists' server has answered (with devices or none).
  virtual TDeviceListing ListedAudio(bool output) const = 0;
  virtual bool ListsAudio(bool output) const = 0;
  virtual bool ListingAnswered() const = 0;
  virtual std::vector<std::string> AudioOutputNames() const = 0;  // the start's play list
  // The record part's device list (CBoxRec), its handler and the device it records from.
  virtual QComboBox* RecordList() = 0;
  virtual void RecordListChanged() = 0;
  virtual std::string RecordDevice() const = 0;
  // The song: it runs (the clock ticks, no box is being added); the program's own pause (where
  // keepSounding, the notes that sound are not cut: the same stream opens again); Play.
  virtual bool SongRuns() const = 0;
  virtual void PauseSong(bool keepSounding) = 0;
  virtual void PlaySong() = 0;
  // A held take gets its input again, then runs then.
  virtual void ReopenHeldTake(std::function<void()> then) = 0;
  // No play device at all: the start-up stages stop, the user is told and the program ends.
  virtual void EndForNoDevice() = 0;
  virtual bool PropertiesShown() const = 0;  // the dialog shows a copy of the play list
};

class TAudioDevicesPart : public TWindowPart<IAudioDevicesHost> {
  Q_OBJECT

 public:
  TAudioDevicesPart(IWindowContext& context, IAudioDevicesHost& host, TDeviceSeams& seams);

  // CBoxPlay, made where the window's layout places it.
  QComboBox* BuildPlayList(QWidget* parent);
  QComboBox* CBoxPlay() const { return list_; }
  // The watch's timer (TimerAudioWatch, 2 s) starts.
  void StartWatch();

  // The start: the play list as the server lists it. False: there is no play device (the
  // start ends); a server that did not answer is waited for.
  bool FillStartList();
  bool HasPlayDevice() const;
  // The properties' settings of these lists: the device chosen where it is listed, the default
  // where it is gone (told in the status line); the stream opens after the first paint.
  void ShowSettings(const TPropSettings& s);
  void KeepSettings(TPropSettings& s) const;
  // The indices the properties file holds: as the latest listing has the chosen devices.
  void KeepFileIndices(TPropSettings& s) const;
  // The Properties dialog's entries taken over (by their index in the dialog's copies).
  // True when the stream opens on another device for it.
  bool ApplyPlayChoice(int index);
  void ApplyRecordChoice(int index);
  // The output latency's choice (0 Automatic, else frames) and the one in force (0: unknown).
  unsigned OutputLatencyChoice() const { return latencyChoice_; }
  unsigned OutputLatencyInForce() const;
  // A new choice, taken at the stream's next open; true when it changed.
  bool SetLatencyChoice(unsigned choice);
  // The stream opens again on the device in use for a new latency (not while another open is
  // under way: that one takes it); raised: told so.
  void ReopenForLatency(bool raised);
  // The start's stream open, at once when what comes needs it before the first paint did.
  void OpenPendingStream();

  // The sound server went away (present false) or is back (true): told once; a song that
  // played is paused and plays on by itself, with new lists and a new stream, when it is back.
  void SoundServerChanged(bool present);
  // The sound went (the server, the last play device): the program's own pause holds the song,
  // track 0, the beat players and a take; the sound back, they play on together. keepSounding:
  // the same device opens again (a raised latency), so the synthesiser's notes are not cut.
  void HoldForSound(bool keepSounding = false);
  void PlayOnAfterSound();
  bool SoundHeld() const;
  bool SoundServerGone() const { return devices_.ServerAway; }
  // The start found no lists because the sound server did not answer: the start-up stages and
  // the no-device end wait for its answer.
  bool AwaitingSoundServer() const { return devices_.ListsPending; }
  // The transport's Play while the server is away, and a pause for the sound that ends.
  void SetPlayWhenSoundBack(bool play) { devices_.PlayWhenBack = play; }
  void ForgetPauseForSound() { devices_.PausedForServer = false; }
  // A change of the device that plays or records, in the status line; againWhenOpen: shown
  // again once the output stream that opens next has opened (what its open resumes, a take that
  // ends, may have put other words there meanwhile).
  void TellDeviceChange(const std::string& text, bool againWhenOpen = false);

 public slots:
  void CBoxPlayChange();
  void TimerAudioWatchTimer();

 private:
  // The lists read again, each keeping its choice where the device is still there (by the
  // server's name, then by the name shown), else the device in use, else the default; a record
  // device that changes so is told, and so is a chosen play device that is not there when
  // tellPlayMissing (the sound then opens on the default).
  void RefillLists(bool tellPlayMissing = false);
  // The play device the stream is on, checked by the watch: the list shows it, and the sound
  // goes back to the chosen one when it is there again.
  void FollowPlayDevice();
  // A raise of the output latency since the last: the stream opens again at it (the song and
  // the players held over the open, as over a loss), told once in the status line.
  void TellLatencyRaise();
  // The output stream on the first of devices that opens; then runs once it has, on this thread.
  void OpenOutput(std::vector<std::string> devices, std::function<void(const TOutputOpened&)> then);
  // The song held for the sound plays on, as ResumeWhenOpen says, once.
  void ResumeAfterOpen(const TOutputOpened& opened);
  // The lists the start waited for, once their server answered: true when taken.
  bool TakeAnsweredLists();
  bool ServerSilent() const { return seams_.AudioServerSilent && seams_.AudioServerSilent(); }

  TDeviceSeams& seams_;
  QComboBox* list_ = nullptr;
  QTimer* timerWatch_ = nullptr;
  TOutputOpening* opening_ = nullptr;
  TPlayDevices devices_;  // the devices in use and chosen, and the sound server's state
  // The start's output stream open, not yet done: at the first paint, or at once when what
  // comes needs it before (a file, the song or an effect to play).
  bool streamOpenPending_ = false;
  unsigned latencyChoice_ = 0;
  int latencyRaisesTold_ = 0;  // the raises the status line has told
};

}  // namespace qv
