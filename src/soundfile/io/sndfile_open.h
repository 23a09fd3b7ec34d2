#pragma once
// libsndfile on a descriptor of ours. Measured with 1.2: a refused open closes the descriptor it
// was given even when told to leave it open, so closing ours afterwards closed it twice, and the
// second close could hit a file another thread had just opened under the freed number. The
// library gets a duplicate of its own instead: it closes that exactly once (on a refusal, or at
// sf_close), and the caller closes its descriptor exactly once, as it would anyway.
#include <sndfile.h>

#include <string>

namespace qv {

// Threads: any
// mode: SFM_READ or SFM_WRITE. Null on refusal, with the reason in reason (libsndfile's words,
// or strerror when no duplicate could be made). fd is never closed here; the duplicate shares
// its file offset, so only the library may read fd by offset while the file is open.
SNDFILE* SndfileOpenDuplicate(int fd, int mode, SF_INFO& info, std::string& reason);

}  // namespace qv
