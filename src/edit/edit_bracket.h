#pragma once
// The bracket around every edit of the song, so that a burst of edits becomes one undo step.
// The main window supplies the real bracket; core code only opens scopes on it.

namespace qv {

class IEditBracket {
 public:
  virtual ~IEditBracket() = default;
  // Before the edit: write a pending lyrics undo point, clear WriteUndoProj.
  virtual void Begin() = 0;
  // After the edit: set WriteUndoProj, re-arm the change timer. Runs from a destructor.
  virtual void End() noexcept = 0;

 private:
  friend class TEditScope;
  int depth_ = 0;  // GUI thread only
};

// RAII scope of one edit. Nested scopes on the same bracket make one edit: only the outermost
// calls Begin and End. Never open a scope while holding SongLock: Begin may read the song.
class TEditScope {
 public:
  explicit TEditScope(IEditBracket& bracket) : bracket_(bracket) {
    if (bracket_.depth_ == 0) bracket_.Begin();  // if Begin throws, nothing was opened
    ++bracket_.depth_;
  }
  ~TEditScope() {
    if (--bracket_.depth_ == 0) bracket_.End();
  }
  TEditScope(const TEditScope&) = delete;
  TEditScope& operator=(const TEditScope&) = delete;

 private:
  IEditBracket& bracket_;
};

// For callers with no undo history to feed (tools, tests).
class TNullEditBracket final : public IEditBracket {
 public:
  void Begin() override {}
  void End() noexcept override {}
};

}  // namespace qv
