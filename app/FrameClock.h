// The frame clock and the frame statistics block.
//
// FrameClock is one process-wide record, advanced once per drawn frame by
// FrameTimer::Begin on the main thread and read without locks by every thread
// (a reader may see fields from two different frames; nothing relies on them
// agreeing). FrameTimer is a statistics block over a sliding window of 15
// frames (1 to 100 once a developer resizes it); each block belongs to one
// thread (the application's to the main thread), which fills the per-frame
// fields (StartFrame, then the draw's end and duration) before Record.
//
// The first frame has no frame before it to be measured from: it starts the
// measure and is not recorded, so neither the running mean (the frame rate
// the echo replies send) nor the window takes the time since the clock's
// origin (the machine's uptime) for one frame. Until the window is full its
// averages are over the frames it holds. The lowest rate starts above any
// rate, so that the first recorded frames set it.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>

namespace hlx {

class SteadyClock;

struct FrameClock {
  uint64_t frameTimeNs = 0;    // steady-clock time of the current frame
  uint64_t frameTimeMs = 0;    // frameTimeNs / 1e6; 0 until the first frame
  uint64_t startTimeNs = 0;    // steady-clock time of the first frame
  int64_t deltaNs = 0;         // since the previous frame
  double deltaSeconds = 0.0;   // the same in seconds, never 0
  float elapsedSeconds = 0.0f; // since startTimeNs
};

FrameClock& GetFrameClock();

struct FrameTimer {
  static constexpr uint32_t kWindow = 15;
  // The longest window a resize gives; the rings keep this much room so a
  // resize never allocates.
  static constexpr uint32_t kMaxWindow = 100;

  float fps = 0.0f;
  float ticksPerSecond = 0.0f;  // written by the owner
  int32_t averageFps = 0;       // from the running mean
  uint32_t lowestFps = 0x7fffffff;  // no frame has undercut it yet (0 would stay the lowest for ever)
  uint32_t highestFps = 0;
  uint32_t ticksSinceDraw = 0;  // written by the owner
  // The rings: entries 0 to windowSize - 1 are in use.
  std::array<uint64_t, kMaxWindow> intervals{};
  std::array<uint64_t, kMaxWindow> drawDurations{};
  std::array<uint64_t, kMaxWindow> idleTimes{};
  std::array<uint32_t, kMaxWindow> ticksPerFrame{};  // maintained by the owner
  uint32_t index = 0;      // into intervals, drawDurations, idleTimes
  uint32_t tickIndex = 0;  // into ticksPerFrame
  uint32_t windowSize = kWindow;
  float meanFrameMs = 0.0f;  // over every recorded frame
  uint32_t recorded = 0;
  uint64_t frameStart = 0;
  uint64_t drawEnd = 0;
  uint64_t drawDuration = 0;
  uint64_t idleTime = 0;
  float averageDrawMs = 0.0f;
  float averageIdleMs = 0.0f;
  uint64_t previousFrameStart = 0;
  uint64_t frameInterval = 0;
  bool measured = true;   // frameInterval and idleTime are measured (not so for the first frame)
  bool started = false;   // a frame started: the next one is measured from it
  uint32_t filled = 0;    // ring entries holding recorded frames, up to windowSize

  // Advances the process-wide frame clock from `clock`.
  static void Begin(SteadyClock& clock);
  static void Begin();
  // The owner's start of a drawn frame at frameStart: the previous frame
  // start, the frame interval and the idle time since the last draw's end,
  // measured from the frame before (none for the first frame).
  static void StartFrame(FrameTimer& timer, uint64_t frameStart);
  // Records one drawn frame from the per-frame fields filled by the owner;
  // a frame whose interval is not measured is left out.
  static void Record(FrameTimer& timer);
  // Makes the window n frames long (clamped to 1 .. kMaxWindow), every entry
  // holding the current averages (frame interval from the frame rate, draw
  // and idle times, ticks per frame with the fractions carried), so the
  // averages go on without a jump.
  static void ResizeWindow(FrameTimer& timer, uint32_t n);
};

// The build's own compile time as a calendar time, 0 when it cannot be read.
time_t GetBuildDate();
// The same from given date ("Feb  4 2021") and time ("17:01:31") texts.
time_t ParseBuildDate(const char* date, const char* time);

}  // namespace hlx
