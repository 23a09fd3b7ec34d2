#include "sync/io/sync_followers.h"

namespace qv {

std::unique_ptr<ISongListener> MakeLeaderFollower(const TSyncSettings& settings, ISongFollower& song) {
  (void)song;
  switch (settings.Leader) {
    case ESyncLeader::JackTransport:
      return nullptr;  // TJackTransportSync (sync/io/jack_transport.h)
    case ESyncLeader::AbletonLink:
      return nullptr;  // TLinkSync (sync/io/link_sync.h)
    case ESyncLeader::Quintavel:
    case ESyncLeader::MidiClock:
      break;
  }
  return nullptr;
}

}  // namespace qv
