/*
 * Makes at most one listener for JACK and one for Link, handing both back for the caller to keep
 * alive.
 */
#include "sync/io/sync_followers.h"

#include "sync/io/jack_transport.h"
#include "sync/io/link_sync.h"

namespace qv {

TLeaderFollowers MakeLeaderFollowers(const TSyncSettings& settings, ISongFollower& song,
                                     const TPostToGui& post, double bpm) {
  TLeaderFollowers made;
  const bool follow = settings.Leader == ESyncLeader::JackTransport;
  if (follow || settings.JackMaster) {
    auto jack = std::make_shared<TJackTransportSync>(song, follow, settings.JackMaster, post);
    // Told by hand, as the constructor takes no tempo; Link's does.
    jack->SongTempo(bpm);
    made.All.push_back(std::move(jack));
  }
  if (settings.Leader == ESyncLeader::AbletonLink) {
    made.Link = std::make_shared<TLinkSync>(song, post, bpm);
    // Copied, not moved: made.Link must still hold it on return.
    made.All.push_back(made.Link);
  }
  return made;
}

}  // namespace qv
