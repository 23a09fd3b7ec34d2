#include "audio/ui/sound_server_link.h"

#include <QMetaObject>

#include "app/ui/form_main.h"
#include "audio/io/server/server_watch.h"
#include "midi/ui/guarded.h"

namespace qv {

TSoundServerLink::TSoundServerLink(TFormMain& window) {
  // A news posted to the window is dropped with the window, should it end first.
  OnSoundServerChange([w = &window](bool present) {
    QMetaObject::invokeMethod(
        w, [w, present] { Guarded(w, [w, present] { w->SoundServerChanged(present); }); }, Qt::QueuedConnection);
  });
  window.Devices.AudioServerAway = [] { return SoundServerGoneNow(); };
  StartSoundServerWatch();
}

TSoundServerLink::~TSoundServerLink() { OnSoundServerChange(nullptr); }

}  // namespace qv
