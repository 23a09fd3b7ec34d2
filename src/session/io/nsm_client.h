#pragma once
// The program's side of the session manager's OSC link: one liblo server on its own thread,
// made and joined by this object. Messages from the manager reach Receive on that thread;
// everything sent goes from the same socket, as the manager tells its clients apart by it.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "session/nsm_protocol.h"

namespace qv {

struct TNsmMessage {
  std::string Path;
  std::vector<std::string> Strings;  // the string arguments, in order
  std::vector<int> Ints;             // the integer arguments, in order
};

class TNsmClient {
 public:
  using TReceive = std::function<void(TNsmMessage)>;
  // The link to the manager at url, announced as executable; nullptr when the URL is not usable.
  static std::unique_ptr<TNsmClient> Start(const std::string& url, const std::string& executable, TReceive receive);
  ~TNsmClient();  // the server thread is stopped and joined: Receive is not called after it

  void Reply(const std::string& path, const std::string& message);
  void Error(const std::string& path, ENsmError code, const std::string& message);
  void Send(const char* path);  // a message without arguments

  struct TLink;

 private:
  explicit TNsmClient(std::unique_ptr<TLink> link);
  std::unique_ptr<TLink> link_;
};

}  // namespace qv
