#pragma once
// The context a part of the main window is given, as a test's own: a song, the run-time state,
// scripted dialogs, a bracket that counts its edits and a bare window; what the status line
// shows and whether the song plays are fields. A test whose "plays" follows more overrides it.
#include <QWidget>
#include <string>

#include "edit/edit_bracket.h"
#include "scripted_dialogs.h"
#include "song/song_types.h"
#include "window/app_state.h"
#include "window/ui/window_context.h"

namespace qvtest {

class CountingBracket final : public qv::IEditBracket {
 public:
  int begins = 0, ends = 0;
  void Begin() override { ++begins; }
  void End() noexcept override { ++ends; }
};

class FakeWindowContext : public qv::IWindowContext {
 public:
  qv::TProject song;
  qv::TAppState app;
  ScriptedDialogs dialogs;
  CountingBracket bracket;
  QWidget window;
  bool playing = false;
  std::string status;  // the status line's last text

  qv::TProject& Song() override { return song; }
  qv::TAppState& App() override { return app; }
  qv::IDialogs& Dialogs() override { return dialogs; }
  qv::IEditBracket& Bracket() override { return bracket; }
  QWidget& Window() override { return window; }
  bool Playing() const override { return playing; }
  void ShowStatus(const std::string& text) override { status = text; }
};

}  // namespace qvtest
