#include "app/ui/sound_server_link.h"

#include <QMetaObject>
#include <chrono>

#include "app/ui/form_main.h"
#include "soundserver/ui/audio_devices_part.h"
#include "soundserver/io/server_watch.h"
#include "app/ui/form_guarded.h"

namespace qv {

TSoundServerLink::TSoundServerLink(TFormMain& window) {
  // A news posted to the window is dropped with the window, should it end first.
  OnSoundServerChange([w = &window](bool present) {
    QMetaObject::invokeMethod(
        w, [w, present] { Guarded(w, [w, present] { w->AudioDevices().SoundServerChanged(present); }); }, Qt::QueuedConnection);
  });
  // Asked when the output stream failed, on the window's thread: it never waits for the server.
  // A failure that is new asks the watch to question the server and counts as the server's for
  // now; the window's next check (two seconds on) has the answer.
  window.Devices.AudioServerAway = [last = std::chrono::steady_clock::time_point{}]() mutable {
    const auto now = std::chrono::steady_clock::now();
    const bool fresh = now - last > std::chrono::seconds(3);
    last = now;
    if (SoundServerSilent()) return true;
    if (fresh) CheckSoundServerNow();
    return fresh;
  };
  window.Devices.AudioServerSilent = [] { return SoundServerSilent(); };
  StartSoundServerWatch();
}

TSoundServerLink::~TSoundServerLink() { OnSoundServerChange(nullptr); }

}  // namespace qv
