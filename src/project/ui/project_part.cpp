// The project part: what it is given, and the beat lists it resets.
#include "project/ui/project_part.h"

#include <QComboBox>

#include "platform/dialogs.h"
#include "project/beat_presets.h"
#include "song/song_lock.h"
#include "window/app_state.h"
#include "window/ui/widgets.h"
#include "window/ui/window_context.h"

namespace qv {

TProjectPart::TProjectPart(IWindowContext& context, IProjectHost& host)
    : TWindowPart(context, host) {}

TProjectPart::~TProjectPart() = default;

TProject& TProjectPart::Song() const { return context_.Song(); }
TAppState& TProjectPart::App() const { return context_.App(); }
IDialogs& TProjectPart::Dialogs() const { return context_.Dialogs(); }
bool TProjectPart::Playing() const { return context_.Playing(); }
QWidget& TProjectPart::Window() const { return context_.Window(); }

// Runs without the lists' handlers, so picking entry 0 loads no preset and the song stays as it
// is. Entries are null where the window supplied no list, and the whole array is null until
// ConnectCommands has stored them; both cases are skipped.
void TProjectPart::SelectBeatListsNone() {
  for (QComboBox* box : beatLists_)
    if (box) SelectQuietly(box, 0);
}

}  // namespace qv
