// SystemRandom: the process's one source of unpredictable bytes, the system
// random device "/dev/random". Every consumer of secret random words (the
// per-thread login generators, the lobby session key) reads through it.
//
// The device is a process-wide file object with a user count: the
// application opens it at start-up (Acquire) and its last user closes it
// (Release). It is opened read-only and non-blocking: on a system whose
// device would block (an entropy pool not yet filled on an old kernel), or
// where it cannot be opened at all, the bytes it does not deliver come from
// the getrandom system call instead. A read that neither can complete
// answers false; the caller must treat that as an error, never use the
// buffer (which is then zeroed, never left half filled).
//
// Threads: any thread may read; the descriptor and the user count are
// guarded by one mutex inside (the reads are short, a few words at a time).
#pragma once

#include <cstddef>
#include <cstdint>

namespace hlx {

inline constexpr char kSystemRandomPath[] = "/dev/random";

class SystemRandom {
 public:
  // Adds a user; the first one opens the device at path. Answers whether the
  // device is open (the fallback serves reads either way).
  static bool Acquire(const char* path = kSystemRandomPath);
  // Removes a user; the last one closes the device. Extra calls do nothing.
  static void Release();
  static bool IsOpen();
  static int32_t Users();

  // Fills size bytes; false (and the buffer zeroed) when no source could.
  static bool Read(void* out, size_t size);
  static bool ReadWords(uint32_t* words, size_t count) { return Read(words, count * sizeof(uint32_t)); }
};

}  // namespace hlx
