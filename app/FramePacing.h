// FramePacing: the frame rate of a client whose screen has nothing new to
// show.
//
// A screen that only input changes (the login screens) need not be drawn
// again at the full frame cap while the user does nothing: once no event has
// come for kIdleAfterNs, frames are paced at kIdleFrameCap instead (ticks
// still run on time; a frame runs the ticks that fell due meanwhile, and what
// they change shows within one idle period). While the screen may idle, the
// wait before a frame ends as soon as an SDL event is queued, so input is
// answered at once and the full cap comes back with it. Other screens
// (loading, the game world) are paced as before.
//
// The record is process-wide and belongs to the main thread: the event loop
// notes events, the game tick says whether the screen may idle, the frame
// loop reads both. No lock.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>

#include "app/SteadyClock.h"

namespace hlx {

struct FramePacing {
  static constexpr uint32_t kIdleFrameCap = 4;
  static constexpr uint64_t kIdleAfterNs = 1000000000ull;

  bool screenMayIdle = false;
  uint64_t lastEventNs = 0;

  // The cap in force at `nowNs`, given the regular cap (0: none).
  uint32_t Cap(uint32_t regular, uint64_t nowNs) const;
};

inline uint32_t FramePacing::Cap(uint32_t regular, uint64_t nowNs) const {
  if (!screenMayIdle || nowNs - lastEventNs < kIdleAfterNs) return regular;
  return regular == 0 || regular > kIdleFrameCap ? kIdleFrameCap : regular;
}

inline FramePacing& GetFramePacing() {
  static FramePacing pacing;
  return pacing;
}

// An event reached the client at `nowNs` (the application clock's time).
inline void NoteFrameEvent(uint64_t nowNs) { GetFramePacing().lastEventNs = nowNs; }
// Waits `ns`, ending early when an SDL event is queued (true then; the event
// stays queued for the loop). Without SDL video it sleeps on the clock and
// answers false.
inline bool WaitForEventOrTimeout(SteadyClock& clock, uint64_t ns) {
  // SDL waits in whole milliseconds; the fraction left is slept on the clock.
  const uint64_t wholeMs = ns / 1000000u;
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || wholeMs == 0) {
    clock.SleepNs(ns);
    return false;
  }
  // A null event leaves what arrived in the queue, for the loop to take.
  if (SDL_WaitEventTimeout(nullptr, static_cast<int>(wholeMs)) == 1) return true;
  clock.SleepNs(ns % 1000000u);
  return false;
}

}  // namespace hlx
