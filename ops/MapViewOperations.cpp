/*
 * Converts screen points to world positions, runs the flash timers, loads the background picture
 * and filters map elements by their condition. Apart from the iterator, which keeps its position,
 * the functions hold no state and work on what the caller passes in. The flash functions share one
 * rule: the list stays sorted by key with one record per key, because they find records by binary
 * search. Loading is polled: the caller repeats the request until it is no longer pending.
 */
#include "ops/MapViewOperations.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "core/image/Image.h"
#include "core/image/Png.h"
#include "render/textures/GlTexture.h"

namespace hlx {
namespace {

constexpr int32_t kMapBackgroundArchive = 23;
constexpr int32_t kMapBackgroundGroup = 2;
constexpr int32_t kMapBackgroundPriority = 1;
constexpr int32_t kMapBackgroundFormat = 7;  // RGBA8

// A float as an integer held inside the 32-bit range (NaN: 0).
int32_t MapTrunc(double v) {
  // Only NaN differs from itself. The clamp comes before the cast because converting a double
  // outside the integer's range is undefined.
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

auto MapFlashKeyLess() {
  return [](const WorldMapFlash& f, int32_t k) { return f.key < k; };
}

}  // namespace

bool MapScreenToWorld(const MapViewGeometry& view, const WorldMapArea& area, int32_t sx, int32_t sy,
                      const int32_t rect[4], int32_t out[3]) {
  // One cell is 8 map units wide and takes 4 * zoom pixels, rounded up to whole pixels: zoom 1
  // gives 4, zoom 1.1 gives 5.
  const float s = 4.0f * view.zoom;
  const int32_t cell = MapTrunc(std::ceil(s));
  const float f = static_cast<float>(cell);
  // A zero, negative or NaN zoom ends here, before anything is divided by the cell size.
  if (!(f > 0.0f)) return false;
  // Screen x of the map's left edge, with centreX placed in the middle of the rectangle. With zoom
  // 1, centreX 160 and a rectangle at 10 of width 400, this is 200 - 80 + 10 = 130. A point at 150
  // is then 20 pixels in, which is map x 40 before the origin is added.
  const int64_t left = int64_t{MapTrunc(static_cast<float>(rect[2]) / 2.0f -
                                         static_cast<float>(view.centreX) / 8.0f * f)} + rect[0];
  // Map y grows upwards while screen y grows downwards, so the vertical distance is measured from
  // the bottom edge.
  const int64_t bottom = int64_t{MapTrunc((static_cast<float>(view.centreY) + 0.5f) / 8.0f * f +
                                           static_cast<float>(rect[3]) / 2.0f)} + rect[1];
  if (sx < left || sy > bottom) return false;
  if (sx > left + int64_t{cell} * (view.mapWidth / 8) || sy < bottom - int64_t{cell} * (view.mapHeight / 8)) {
    return false;
  }
  const int64_t mx = int64_t{MapTrunc(static_cast<float>(sx - left) / f * 8.0f + 0.5f)} + view.originX;
  const int64_t my = int64_t{MapTrunc(static_cast<float>(bottom - sy) / f * 8.0f + 0.5f)} + view.originY;
  // The sums are 64-bit, so adding the origin cannot wrap, and a result that does not fit is
  // refused before the narrowing.
  if (mx < INT32_MIN || mx > INT32_MAX || my < INT32_MIN || my > INT32_MAX) return false;
  return area.MapToWorld(static_cast<int32_t>(mx), static_cast<int32_t>(my), out[0], out[1], out[2]);
}

// The reference points into the vector, so a later insert or erase can invalidate it.
WorldMapFlash& FlashingListGet(std::vector<WorldMapFlash>& list, int32_t key) {
  auto at = std::lower_bound(list.begin(), list.end(), key, MapFlashKeyLess());
  if (at == list.end() || at->key != key) at = list.insert(at, WorldMapFlash{key, 0, 0});
  return *at;
}

std::pair<size_t, size_t> FlashingListRange(const std::vector<WorldMapFlash>& list, int32_t key) {
  auto at = std::lower_bound(list.begin(), list.end(), key, MapFlashKeyLess());
  const size_t first = static_cast<size_t>(at - list.begin());
  return {first, at != list.end() && at->key == key ? first + 1 : first};
}

void TickFlashing(std::vector<WorldMapFlash>& list, bool keepFlashing, int32_t period) {
  // Keys are collected first because erasing inside the range loop would invalidate its iterators.
  std::vector<int32_t> finished;
  for (WorldMapFlash& f : list) {
    const int32_t before = f.timeLeft;
    if (f.timeLeft > INT32_MIN) --f.timeLeft;
    // The value before the decrement decides, so a new record with timer 0 expires on its first
    // tick. With 3 remaining and period 10, tick 1 leaves 2, tick 11 leaves 1 and tick 21 removes
    // the record.
    if (before > 1) continue;
    if (f.remaining > 1 || keepFlashing) {
      if (f.remaining > INT32_MIN) --f.remaining;
      f.timeLeft = period;
    } else {
      finished.push_back(f.key);
    }
  }
  for (int32_t key : finished) {
    auto at = std::lower_bound(list.begin(), list.end(), key, MapFlashKeyLess());
    if (at != list.end() && at->key == key) list.erase(at);
  }
}

int32_t FlashBrightness(int32_t t, int32_t period) {
  // Guards the division. Timers below 0 or above the period clamp to 0; with period 100, timers 25
  // and 75 both give 63 and 50 gives 127.
  if (period <= 0) return 0;
  const int64_t value = t <= period / 2 ? int64_t{t} * 255 / period : (int64_t{period} - t) * 255 / period;
  return static_cast<int32_t>(std::clamp<int64_t>(value, 0, 255));
}

std::shared_ptr<GlTexture> MakeMapBackgroundTexture(const Image& image) {
  auto texture = std::make_shared<GlTexture2D>();
  TextureDesc desc;
  desc.width = image.Width();
  desc.height = image.Height();
  desc.format = kMapBackgroundFormat;
  desc.levels = 1;
  MipLevelData level{image.Pixels(), image.ByteSize(), 0};
  if (!texture->AllocateLevels(desc, &level, image.ByteSize())) return nullptr;
  texture->ApplySampler(SamplerState::PointClamp(), true);
  return texture;
}

bool LoadMapBackground(MapBackgroundFiles& files, int32_t mapId, std::shared_ptr<GlTexture>& background,
                       const MapTextureMaker& make) {
  std::vector<uint8_t> bytes;
  const MapFileAnswer answer =
      files.Request(kMapBackgroundArchive, kMapBackgroundGroup, mapId, kMapBackgroundPriority, bytes);
  if (answer == MapFileAnswer::Pending) return false;
  if (answer != MapFileAnswer::Done || bytes.empty()) return true;
  Image image;
  uint64_t consumed = 0;
  if (!DecodePng(image, bytes.data(), bytes.size(), consumed) || image.IsEmpty()) return true;
  std::shared_ptr<GlTexture> texture = make ? make(image) : nullptr;
  // The caller's texture is replaced only on success; every other path leaves it as it was.
  if (texture) background = std::move(texture);
  return true;
}

int32_t MapElementIterator::Next(const void* context) {
  while (true) {
    ++index_;
    if (index_ < 0 || static_cast<size_t>(index_) >= elements_.size()) {
      // Parking at the size keeps further calls at kEnd without the index growing.
      index_ = static_cast<int32_t>(elements_.size());
      return kEnd;
    }
    const int32_t id = elements_[static_cast<size_t>(index_)];
    // Skipped elements are not revisited: one whose test is pending, or whose store is not ready,
    // is passed over for this walk.
    if (!definitions_.StoreReady() || !definitions_.HasCondition(id)) continue;
    bool result = false;
    if (definitions_.Evaluate(id, context, result) == MapElementDefinitions::Test::Done && result) return index_;
  }
}

}  // namespace hlx
