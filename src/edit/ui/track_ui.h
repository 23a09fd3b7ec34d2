#pragma once
// Small helpers shared by the track-control files of the main window.
#include <QObject>
#include <functional>

class QEvent;
class QWidget;

namespace qv {

class TFormMain;

// Runs `fn` for every event that reaches `w`; fn returns true to swallow the event.
void HookEvents(QWidget* w, std::function<bool(QEvent*)> fn);

// Runs a slot's body so that no exception crosses the event loop: the error is shown instead.
void RunGuarded(TFormMain& form, const std::function<void()>& body);

// The pre-edit hook (a pending lyrics undo point) on the pointer events that come before an
// edit: entering the control, moving over it, pressing it.
void HookPreEdit(TFormMain& form, QWidget* w);

}  // namespace qv

#include <QString>

namespace qv {

// The control of a family for track (or channel) t: "SpinSeq" and 3 give "SpinSeq3".
inline QString TrackName(const char* base, int t) { return QString(base) + QString::number(t); }

}  // namespace qv
