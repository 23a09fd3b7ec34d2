#pragma once
// The main window with a fake track-0 player whose position the test moves, scripted
// dialogs, and helpers that act inside the modal timing windows.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <functional>
#include <memory>

#include "app/ui/form_main.h"
#include "app/ui/secondary_windows.h"
#include "audio/track0_player.h"
#include "lyrics/ui/lyrics_part.h"
#include "scripted_dialogs.h"
#include "temp_dir.h"
#include "window_services.h"

namespace qvtest {

class FakeTrack0Player final : public qv::ITrack0Player {
 public:
  std::string name;
  std::atomic<std::int64_t> position{0};
  std::int64_t length = 882000;
  bool IsOpen() const override { return !name.empty(); }
  std::string FileName() const override { return name; }
  std::int64_t PositionFrames() const override { return position.load(); }
  std::int64_t LengthFrames() const override { return length; }
};

struct LyricsFixture {
  TempDir dir;
  ScriptedDialogs dialogs;
  FakeTrack0Player player;
  int kills = 0;
  std::unique_ptr<qv::TFormMain> form;

  LyricsFixture() {
    qv::TFormServices s = WindowServices(dialogs, dir, kills);
    form = std::make_unique<qv::TFormMain>(std::move(s));
    form->show();
    form->TimerMess->stop();
    form->activateWindow();
    (void)QTest::qWaitForWindowActive(form.get());
    dialogs.shown.clear();
    OpenAudio("take.wav");
  }
  ~LyricsFixture() {
    form->Transport().SpBtnStopClick();
    form->Track0Player = nullptr;
  }

  // What the audio-file open leaves for the lyrics: the name, the player, the timing data.
  void OpenAudio(const std::string& file) {
    player.name = (dir / file).string();
    form->App.Files.sOrigFile = player.name;
    form->Track0Player = &player;
  }
  std::filesystem::path TimingFile() const { return qv::AKarFile(player.name); }

  QPlainTextEdit* Memo() const { return form->Ctl<QPlainTextEdit>("MemoATxt"); }
  qv::TLyricsPart& Lyrics() const { return form->Lyrics(); }
  QToolButton* Button(QWidget* in, const char* name) const { return in->findChild<QToolButton*>(name); }

  // Runs action once window is shown (modally, from a handler that is still running).
  static void WhenShown(QWidget* window, std::function<void()> action) {
    auto* poll = new QTimer(window);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, window, [poll, window, action] {
      if (!window->isVisible()) return;
      poll->stop();
      poll->deleteLater();
      action();
    });
    poll->start();
  }

  // A timing press as the keyboard gives it: press, auto-repeats while held, release.
  void Press(Qt::Key key, int repeats = 0) {
    const Qt::KeyboardModifiers mods = key == Qt::Key_Control ? Qt::ControlModifier : Qt::NoModifier;
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != form.get()) target = Memo();
    QKeyEvent down(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(target, &down);
    for (int i = 0; i < repeats; ++i) {
      QKeyEvent again(QEvent::KeyPress, key, mods, QString(), true);
      QApplication::sendEvent(target, &again);
      QKeyEvent up(QEvent::KeyRelease, key, mods, QString(), true);
      QApplication::sendEvent(target, &up);
    }
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &up);
  }

  QString Selected() const { return Memo()->textCursor().selectedText().replace(QChar(0x2029), '\n'); }
};

}  // namespace qvtest
