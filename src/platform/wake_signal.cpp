/*
 * Holds one wake signal for the whole process, built on first use.
 */
#include "platform/wake_signal.h"

namespace qv {

TWakeSignal& AudioWake() {
  static TWakeSignal signal;
  return signal;
}

}  // namespace qv
