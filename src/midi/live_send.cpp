#include "midi/live_send.h"

namespace qv {
namespace {
thread_local bool liveSends = false;
}

// Nested scopes keep the outer one's mark.
TLiveSend::TLiveSend() : was_(liveSends) { liveSends = true; }
TLiveSend::~TLiveSend() { liveSends = was_; }
bool TLiveSend::Active() { return liveSends; }

}  // namespace qv
