#pragma once
// The window hears of the sound server's going and return: the watch's news, from its own
// thread, is handed to the window's thread.
namespace qv {

class TFormMain;

class TSoundServerLink {
 public:
  explicit TSoundServerLink(TFormMain& window);  // starts the watch
  ~TSoundServerLink();                           // no news reaches the window after this
  TSoundServerLink(const TSoundServerLink&) = delete;
  TSoundServerLink& operator=(const TSoundServerLink&) = delete;
};

}  // namespace qv
