#pragma once
// An edit bracket that records what it was asked to do, and checks that the song is not locked
// when it is opened or closed.
#include <mutex>
#include <string>

#include "edit/edit_bracket.h"
#include "song/song_lock.h"

class TRecordingBracket : public qv::IEditBracket {
 public:
  void Begin() override { Note("Begin"); }
  void End() noexcept override { Note("End"); }
  std::string log;
  bool lockedInside = false;

 private:
  void Note(const char* what) {
    std::unique_lock lock(qv::SongLock(), std::try_to_lock);
    if (!lock.owns_lock()) lockedInside = true;
    log += what;
    log += ';';
  }
};
