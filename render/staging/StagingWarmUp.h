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

}  // namespace hlx
