// WarmUpStagingBuffers: takes, maps, unmaps and gives back a fixed series of
// pixel-unpack buffers (the sizes of the usual RGBA textures, 256 x 256 up to
// 1088 x 1088: 118 buffers, 42.5 MiB) through the pixel-buffer pool, so that
// the driver allocates their storage before the first frames' texture uploads
// ask for it and the uploader then finds them pooled by size.
//
// It runs only while the device's staging-buffer switch (its use of pixel
// buffer objects for uploads) is on; the switch is read again before every
// group after the first, and the warm-up stops when it has gone off. A buffer
// that does not map is marked never to be recycled and so is deleted rather
// than pooled. Owns nothing past the call. Main thread (GL) only.
//
// StagingWarmUpJob runs the same series one buffer per step, so that the
// caller can spread the driver's allocation (a zero-filled 42.5 MiB on a
// software driver, a good part of a second) over the main thread's idle
// waits instead of blocking on it. The switch is read as above: before the
// first group and before each later one. The client starts one process-wide
// job after the scene renderer is set up (StartStagingWarmUp); the main
// thread's idle waits step it (StepStagingWarmUp) once the start no longer
// waits on the cache, and the first staged texture upload finishes whatever
// is left (FinishStagingWarmUp), so the buffers are in the pool before any
// frame needs them. The process-wide job stops for good
// once the device it was started for or its main context has gone (a device
// created later does not take it up). Main thread (GL) only; no lock.
#pragma once

#include <cstdint>
#include <functional>

namespace hlx {

struct StagingWarmUpGroup {
  uint32_t size;  // bytes
  int32_t count;
};

inline constexpr StagingWarmUpGroup kStagingWarmUpSeries[] = {
    {0x40000, 70},  // 256 x 256
    {0x51000, 40},  // 288 x 288
    {0x100000, 3},  // 512 x 512
    {0x121000, 2},  // 544 x 544
    {0x144000, 2},  // 576 x 576
    {0x484000, 1},  // 1088 x 1088
};

// The device's staging-buffer switch (false without a device or its main
// context).
bool StagingBuffersEnabled();

// The warm-up with the device's switch; answers the number of buffers taken.
int32_t WarmUpStagingBuffers();
// The same with the switch read through `enabled` (asked before the first
// group and again before each later one).
int32_t WarmUpStagingBuffers(const std::function<bool()>& enabled);

class StagingWarmUpJob {
 public:
  explicit StagingWarmUpJob(std::function<bool()> enabled);

  // Takes the next buffer of the series; false (and nothing taken) once the
  // series is over or the switch was off at a group's start.
  bool Step();
  // The rest of the series at once.
  void Finish();
  bool Done() const { return done_; }
  // Bytes of the buffer the next step takes (0 once done).
  uint32_t NextSize() const;
  int32_t Taken() const { return taken_; }

 private:
  std::function<bool()> enabled_;
  size_t group_ = 0;       // index into kStagingWarmUpSeries
  int32_t inGroup_ = 0;    // buffers of that group already taken
  int32_t taken_ = 0;
  bool done_ = false;
};

// The process-wide job: Start begins a new series with the device's switch
// (a series still running is replaced); Step takes one buffer and answers
// whether it did; Finish takes the rest; Pending answers whether a series
// still has buffers to take, NextStagingWarmUpSize the bytes of the next,
// Taken the buffers the last series took so far (kept once it is over,
// until the next series begins; 0 before any).
void StartStagingWarmUp();
// Ends the process-wide job where it stands (the buffers it took stay
// pooled): the client that started it is going, and the process may make
// another one, or draw without a client, on the same device.
void StopStagingWarmUp();
bool StepStagingWarmUp();
void FinishStagingWarmUp();
bool StagingWarmUpPending();
uint32_t NextStagingWarmUpSize();
int32_t StagingWarmUpTaken();

}  // namespace hlx
