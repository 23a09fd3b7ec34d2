#pragma once
// The hosts the main window gives its parts, each made in src/app/ui/<part>_host.cpp over the
// window and the other parts. The window keeps them together; they outlive the parts.
#include <memory>

#include "app/ui/effect_host.h"
#include "app/ui/export_host.h"
#include "app/ui/transport_host.h"

namespace qv {

class IAudioDevicesHost;
class IChannelHost;
class ILyricsHost;
class IMidiDevicesHost;
class IProjectHost;
class IRecordPartHost;
class ITrack0Host;
class ITrackRowsHost;
class IWindowContext;
class TFormMain;

struct TFormHosts {
  std::unique_ptr<ILyricsHost> Lyrics;
  std::unique_ptr<ITrackRowsHost> Tracks;
  std::unique_ptr<ITransportPartHost> Transport;
  std::unique_ptr<IEffectPartHost> Effect;
  std::unique_ptr<IExportHost> Export;
  std::unique_ptr<IRecordPartHost> Record;
  std::unique_ptr<IProjectHost> Project;
  std::unique_ptr<IMidiDevicesHost> MidiDevices;
  std::unique_ptr<IAudioDevicesHost> AudioDevices;
  std::unique_ptr<IChannelHost> Channels;
  std::unique_ptr<ITrack0Host> Track0;
};

std::unique_ptr<IWindowContext> MakeFormContext(TFormMain& form);
std::unique_ptr<ILyricsHost> MakeLyricsHost(TFormMain& form);
std::unique_ptr<ITrackRowsHost> MakeTracksHost(TFormMain& form);
std::unique_ptr<ITrack0Host> MakeTrack0Host(TFormMain& form);
std::unique_ptr<IRecordPartHost> MakeRecordHost(TFormMain& form);
std::unique_ptr<IProjectHost> MakeProjectHost(TFormMain& form);
std::unique_ptr<IMidiDevicesHost> MakeMidiDevicesHost(TFormMain& form);
std::unique_ptr<IAudioDevicesHost> MakeAudioDevicesHost(TFormMain& form);

}  // namespace qv
