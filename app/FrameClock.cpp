/*
 * Advances the shared frame clock, turns the times of drawn frames into rates and averages over a
 * ring of recent frames, and reads the build date. Begin touches only the shared clock, while the
 * other timer methods work only on the block passed to them. For a block, StartFrame comes first,
 * then the owner's draw times, then Record, which skips a frame that StartFrame marked as
 * unmeasured.
 */
#include "app/FrameClock.h"

#include <cstdio>
#include <cstring>

#include "app/SteadyClock.h"

namespace hlx {

FrameClock& GetFrameClock() {
  static FrameClock clock;
  return clock;
}

void FrameTimer::Begin() { Begin(SteadyClock::System()); }

void FrameTimer::Begin(SteadyClock& steady) {
  FrameClock& clock = GetFrameClock();
  const uint64_t now = steady.NowNs();
  // A zero frameTimeMs marks a clock not yet started; the second test keeps the unsigned
  // subtraction from wrapping when time runs backwards.
  if (clock.frameTimeMs != 0 && clock.frameTimeNs <= now) {
    const uint64_t delta = now - clock.frameTimeNs;
    clock.deltaNs = static_cast<int64_t>(delta);
    clock.deltaSeconds =
        delta == 0 ? 1e-6 : static_cast<double>(static_cast<long double>(delta) * 1e-9L);
    clock.frameTimeNs = now;
    clock.frameTimeMs = now / 1000000u;
    clock.elapsedSeconds = static_cast<float>(static_cast<double>(now - clock.startTimeNs) * 1e-9);
    return;
  }
  // First frame, or the clock went backwards: start over from now.
  clock.frameTimeNs = now;
  clock.startTimeNs = now;
  clock.frameTimeMs = now / 1000000u;
  clock.deltaSeconds = 1e-6;
  clock.elapsedSeconds = 0.0f;
}

void FrameTimer::StartFrame(FrameTimer& t, uint64_t frameStart) {
  // Order matters: started still tells of the frame before, and frameStart is overwritten only
  // after the interval is taken. With a start at 100, a draw end at 108 and a new start at 116,
  // the interval is 16 and the idle time 8.
  t.measured = t.started;
  t.previousFrameStart = t.frameStart;
  t.frameInterval = t.measured ? frameStart - t.frameStart : 0;
  t.idleTime = t.measured ? frameStart - t.drawEnd : 0;
  t.frameStart = frameStart;
  t.started = true;
}

void FrameTimer::Record(FrameTimer& t) {
  if (!t.measured) return;
  t.intervals[t.index] = t.frameInterval;
  t.drawDurations[t.index] = t.drawDuration;
  t.idleTimes[t.index] = t.idleTime;
  t.index = (t.index + 1) % t.windowSize;
  if (t.filled < t.windowSize) t.filled += 1;

  // Over the frames the window holds: zeros of a window not yet full would
  // make the first frames look many times faster than they are.
  uint64_t intervalSum = 0;
  uint64_t drawSum = 0;
  uint64_t idleSum = 0;
  for (uint32_t i = 0; i < t.windowSize; ++i) {
    intervalSum += t.intervals[i];
    drawSum += t.drawDurations[i];
    idleSum += t.idleTimes[i];
  }
  // filled is at least 1 here. Three frames of 16 ms in a window of 15 sum to 48 ms, and 48 / 3
  // gives 16.
  const float averageInterval = static_cast<float>(intervalSum / t.filled);
  t.averageDrawMs = static_cast<float>(drawSum / t.filled) * 1e-6f;
  t.averageIdleMs = static_cast<float>(idleSum / t.filled) * 1e-6f;

  if (averageInterval >= 1.0f) {
    t.fps = 1e9f / averageInterval;
    if (t.fps > static_cast<float>(t.highestFps)) t.highestFps = static_cast<uint32_t>(t.fps);
    if (static_cast<float>(t.lowestFps) > t.fps) t.lowestFps = static_cast<uint32_t>(t.fps);
  }

  // Whole milliseconds only: 16.9 ms counts as 16.
  const float ms = static_cast<float>(t.frameInterval / 1000000u);
  t.meanFrameMs = (ms + t.meanFrameMs * static_cast<float>(t.recorded)) /
                  static_cast<float>(t.recorded + 1);
  t.recorded += 1;
  // A mean below 1 ms would truncate to a zero divisor, so averageFps then keeps its last value.
  if (t.meanFrameMs >= 1.0f) t.averageFps = 1000 / static_cast<int32_t>(t.meanFrameMs);
}

void FrameTimer::ResizeWindow(FrameTimer& t, uint32_t n) {
  n = n < 1 ? 1 : (n > kMaxWindow ? kMaxWindow : n);
  const uint64_t interval = t.fps > 0.0f ? static_cast<uint64_t>(1e9f / t.fps) : 0;
  const uint64_t draw = static_cast<uint64_t>(t.averageDrawMs * 1e6f);
  const uint64_t idle = static_cast<uint64_t>(t.averageIdleMs * 1e6f);
  uint64_t tickSum = 0;
  // Summed over the old window, so this must run before windowSize changes.
  for (uint32_t i = 0; i < t.windowSize; ++i) tickSum += t.ticksPerFrame[i];
  const double meanTicks = static_cast<double>(tickSum) / static_cast<double>(t.windowSize);
  double carry = 0.0;
  for (uint32_t i = 0; i < kMaxWindow; ++i) {
    const bool used = i < n;
    t.intervals[i] = used ? interval : 0;
    t.drawDurations[i] = used ? draw : 0;
    t.idleTimes[i] = used ? idle : 0;
    if (!used) {
      t.ticksPerFrame[i] = 0;
      continue;
    }
    // The fraction cut off one entry moves to the next: a mean of 2.5 ticks gives 2, 3, 2, 3,
    // which keeps the total.
    const double ticks = carry + meanTicks;
    t.ticksPerFrame[i] = static_cast<uint32_t>(ticks);
    carry = ticks - static_cast<double>(t.ticksPerFrame[i]);
  }
  t.index = 0;
  t.tickIndex = 0;
  t.windowSize = n;
  t.filled = t.filled == 0 ? 0 : n;  // every entry holds the averages, or none was recorded yet
}

time_t ParseBuildDate(const char* date, const char* time) {
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  char month[4] = {0, 0, 0, 0};
  int day = 0;
  int year = 0;
  if (std::sscanf(date, "%3s %d %d", month, &day, &year) < 3) return 0;
  const char* found = std::strstr(kMonths, month);
  std::tm calendar = {};
  // The offset in kMonths divided by 3 is the month from 0: "Apr" is at 9, giving 3. A name not
  // found counts as January.
  calendar.tm_mon = found != nullptr && month[0] != 0 ? static_cast<int>(found - kMonths) / 3 : 0;
  calendar.tm_mday = day;
  calendar.tm_year = year - 1900;
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  if (std::sscanf(time, "%d:%d:%d", &hours, &minutes, &seconds) != 3) return 0;
  calendar.tm_hour = hours;
  calendar.tm_min = minutes;
  calendar.tm_sec = seconds;
  // mktime reads the fields as local time, here without daylight saving.
  calendar.tm_isdst = 0;
  return std::mktime(&calendar);
}

time_t GetBuildDate() { return ParseBuildDate(__DATE__, __TIME__); }

}  // namespace hlx
