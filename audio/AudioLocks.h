// The two process-wide locks of the audio subsystem.
//
// DeviceMutex: held by the mixer's tick around the mix and the output
// conversion, by the output device while it resets its buffers, by sound
// assets around borrowing and returning stream slots, and by whoever swaps
// the device in the sound manager's holder. MixerLock: taken by the mix pass,
// and by the main thread to claim, bind, pause and release mixer channels and
// to queue decoded blocks. Order: DeviceMutex, then MixerLock, then a
// channel's block mutex. Both are plain (non-recursive) mutexes that live for
// the whole process.
#pragma once

#include <mutex>

namespace hlx {

std::mutex& DeviceMutex();
std::mutex& MixerLock();

}  // namespace hlx
