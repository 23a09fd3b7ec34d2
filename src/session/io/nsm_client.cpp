/*
 * Announces the program to the session manager over OSC and carries messages both ways. Start
 * builds the link step by step and returns nullptr at the first step that fails. Incoming messages
 * pass through Received on liblo's thread, which copies the arguments out before it calls the
 * callback; outgoing ones take turns on sendLock.
 */
#include "session/io/nsm_client.h"

#include <lo/lo.h>
#include <unistd.h>

#include <cstdio>

#include "session/io/osc_args.h"

namespace qv {

struct TNsmClient::TLink {
  lo_address manager = nullptr;
  lo_server_thread thread = nullptr;
  TReceive receive;
  std::mutex sendLock;  // liblo's senders are not made for two threads at once

  // The null checks matter because Start may drop a link that is only partly built. The thread is
  // joined before the address and the callback go, since Received uses the link until then.
  ~TLink() {
    if (thread) {
      lo_server_thread_stop(thread);  // joins the thread
      lo_server_thread_free(thread);
    }
    if (manager) lo_address_free(manager);
  }
};

namespace {

void LinkError(int number, const char* message, const char* where) {
  std::fprintf(stderr, "quintavel: session manager link: %d %s %s\n", number, message ? message : "",
               where ? where : "");
}

// Arguments of other types are skipped, and strings and integers are counted apart: types "sis"
// fill Strings with two entries and Ints with one. Returning 0 tells liblo that the message has
// been handled.
int Received(const char* path, const char* types, lo_arg** argv, int argc, lo_message, void* data) {
  auto* link = static_cast<TNsmClient::TLink*>(data);
  TNsmMessage message;
  message.Path = path;
  for (int i = 0; i < argc; ++i) {
    if (types[i] == LO_STRING || types[i] == LO_SYMBOL)
      message.Strings.push_back(OscString(argv[i]));
    else if (types[i] == LO_INT32)
      message.Ints.push_back(OscInt(argv[i]));
  }
  if (link->receive) link->receive(std::move(message));
  return 0;
}

}  // namespace

TNsmClient::TNsmClient(std::unique_ptr<TLink> link) : link_(std::move(link)) {}

TNsmClient::~TNsmClient() = default;

std::unique_ptr<TNsmClient> TNsmClient::Start(const std::string& url, const std::string& executable,
                                              TReceive receive) {
  auto link = std::make_unique<TLink>();
  // Set before the thread starts, because Received reads it without a lock.
  link->receive = std::move(receive);
  link->manager = lo_address_new_from_url(url.c_str());
  if (!link->manager) return nullptr;
  // The reply comes back by the same protocol as the manager's address.
  link->thread = lo_server_thread_new_with_proto(nullptr, lo_address_get_protocol(link->manager), LinkError);
  if (!link->thread) return nullptr;
  // The null path and types match every message. The raw pointer stays good when the link is moved
  // into the client, as only the unique_ptr moves and the TLink stays where it is.
  lo_server_thread_add_method(link->thread, nullptr, nullptr, Received, link.get());
  if (lo_server_thread_start(link->thread) != 0) return nullptr;
  std::unique_ptr<TNsmClient> client(new TNsmClient(std::move(link)));
  {
    std::lock_guard lock(client->link_->sendLock);
    // Sent only once the server thread is running, so that it is there to take the manager's
    // answer.
    lo_send_from(client->link_->manager, lo_server_thread_get_server(client->link_->thread), LO_TT_IMMEDIATE,
                 "/nsm/server/announce", "sssiii", kNsmApplication, kNsmCapabilities, executable.c_str(),
                 kNsmApiMajor, kNsmApiMinor, static_cast<int>(getpid()));
  }
  return client;
}

void TNsmClient::Reply(const std::string& path, const std::string& message) {
  std::lock_guard lock(link_->sendLock);
  lo_send_from(link_->manager, lo_server_thread_get_server(link_->thread), LO_TT_IMMEDIATE, "/reply", "ss",
               path.c_str(), message.c_str());
}

void TNsmClient::Error(const std::string& path, ENsmError code, const std::string& message) {
  std::lock_guard lock(link_->sendLock);
  lo_send_from(link_->manager, lo_server_thread_get_server(link_->thread), LO_TT_IMMEDIATE, "/error", "sis",
               path.c_str(), static_cast<int>(code), message.c_str());
}

void TNsmClient::Send(const char* path) {
  std::lock_guard lock(link_->sendLock);
  lo_send_from(link_->manager, lo_server_thread_get_server(link_->thread), LO_TT_IMMEDIATE, path, "");
}

}  // namespace qv
