/*
 * Both locks are function-local statics, built thread-safely on first use.
 */
#include "audio/AudioLocks.h"

namespace hlx {

std::mutex& DeviceMutex() {
  static std::mutex mutex;
  return mutex;
}

std::mutex& MixerLock() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace hlx
