/*
 * Turns screen points into world positions, keeps the sorted flash lists, loads the background
 * picture and walks the elements that pass their condition. The flash functions share one rule: a
 * list stays in ascending key order with one record for a key, because each finds its place by
 * binary search. LoadMapBackground fills the picture from which MakeMapBackgroundTexture can build
 * a texture. Lists and pictures belong to the callers.
 */
#include "interface/mapview/MapViewOperations.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "core/image/Image.h"
#include "core/image/Png.h"
#include "render/textures/GlTexture.h"

namespace hlx {
namespace {

constexpr int32_t kMapTextureFormat = 7;  // RGBA8

// A float as an integer held inside the 32-bit range (NaN: 0).
int32_t MapTrunc(double v) {
  // NaN is caught first because std::clamp would hand it on to the cast, which is undefined for
  // it.
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

auto MapFlashKeyLess() {
  return [](const MapFlashRecord& f, int32_t k) { return f.id < k; };
}

}  // namespace

// Finds the map's lower left corner on screen, then turns the distance from it back into tiles;
// map y grows upwards, screen y downwards. With zoom 2 a cell of 8 tiles takes 8 pixels, so in a
// rectangle 400 wide at x 0 with centreX 100, left is 200 - 100 = 100, and sx 200 gives column 100
// plus originX.
bool MapScreenToWorld(const MapViewGeometry& view, const std::vector<MapAreaRegion>& records, int32_t sx, int32_t sy,
                      const int32_t rect[4], int32_t out[3]) {
  const float s = 4.0f * view.zoom;
  const int32_t cell = MapTrunc(std::ceil(s));
  const float f = static_cast<float>(cell);
  // Stops a zero, negative or NaN zoom before the divisions below.
  if (!(f > 0.0f)) return false;
  const int64_t left = int64_t{MapTrunc(static_cast<float>(rect[2]) / 2.0f -
                                         static_cast<float>(view.centreX) / 8.0f * f)} + rect[0];
  const int64_t bottom = int64_t{MapTrunc((static_cast<float>(view.centreY) + 0.5f) / 8.0f * f +
                                           static_cast<float>(rect[3]) / 2.0f)} + rect[1];
  if (sx < left || sy > bottom) return false;
  if (sx > left + int64_t{cell} * (view.mapWidth / 8) || sy < bottom - int64_t{cell} * (view.mapHeight / 8)) {
    return false;
  }
  const int64_t mx = int64_t{MapTrunc(static_cast<float>(sx - left) / f * 8.0f + 0.5f)} + view.originX;
  const int64_t my = int64_t{MapTrunc(static_cast<float>(bottom - sy) / f * 8.0f + 0.5f)} + view.originY;
  if (mx < INT32_MIN || mx > INT32_MAX || my < INT32_MIN || my > INT32_MAX) return false;
  return MapRegionsToWorld(records, static_cast<int32_t>(mx), static_cast<int32_t>(my), out[0], out[1], out[2]);
}

// The reference points into the vector, so the next insertion or removal can invalidate it.
MapFlashRecord& FlashingListGet(std::vector<MapFlashRecord>& list, int32_t key) {
  auto at = std::lower_bound(list.begin(), list.end(), key, MapFlashKeyLess());
  if (at == list.end() || at->id != key) at = list.insert(at, MapFlashRecord{key, 0, 0});
  return *at;
}

std::pair<size_t, size_t> FlashingListRange(const std::vector<MapFlashRecord>& list, int32_t key) {
  auto at = std::lower_bound(list.begin(), list.end(), key, MapFlashKeyLess());
  const size_t first = static_cast<size_t>(at - list.begin());
  return {first, at != list.end() && at->id == key ? first + 1 : first};
}

const MapFlashRecord* FlashingListFind(const std::vector<MapFlashRecord>& list, int32_t key) {
  const auto [first, last] = FlashingListRange(list, key);
  return first != last ? &list[first] : nullptr;
}

void TickFlashing(std::vector<MapFlashRecord>& list, bool keepFlashing, int32_t period) {
  // Keys are collected first because erasing inside the loop would invalidate its iterators.
  std::vector<int32_t> finished;
  for (MapFlashRecord& f : list) {
    const int32_t before = f.framesLeft;
    if (f.framesLeft > INT32_MIN) --f.framesLeft;
    if (before > 1) continue;
    // With period 10, remaining 2 and framesLeft 1 become 1 and 10, and ten updates later the
    // record is removed. With keepFlashing, remaining runs on below zero.
    if (f.remaining > 1 || keepFlashing) {
      if (f.remaining > INT32_MIN) --f.remaining;
      f.framesLeft = period;
    } else {
      finished.push_back(f.id);
    }
  }
  for (int32_t key : finished) {
    auto at = std::lower_bound(list.begin(), list.end(), key, MapFlashKeyLess());
    if (at != list.end() && at->id == key) list.erase(at);
  }
}

// With period 20, timers 5 and 15 both give 63 and timer 10 gives 127. Timers below 0 or beyond
// the period come out negative and are clamped to 0.
int32_t FlashBrightness(int32_t t, int32_t period) {
  if (period <= 0) return 0;
  const int64_t value = t <= period / 2 ? int64_t{t} * 255 / period : (int64_t{period} - t) * 255 / period;
  return static_cast<int32_t>(std::clamp<int64_t>(value, 0, 255));
}

std::shared_ptr<GlTexture> MakeMapRgbaTexture(int32_t width, int32_t height, const uint8_t* pixels, size_t size) {
  auto texture = std::make_shared<GlTexture2D>();
  TextureDesc desc;
  desc.width = width;
  desc.height = height;
  desc.format = kMapTextureFormat;
  desc.levels = 1;
  MipLevelData level{pixels, size, 0};
  if (!texture->AllocateLevels(desc, &level, size)) return nullptr;
  texture->ApplySampler(SamplerState::PointClamp(), true);
  return texture;
}

std::shared_ptr<GlTexture> MakeMapBackgroundTexture(const Image& image) {
  if (image.IsEmpty() || image.Width() <= 0 || image.Height() <= 0) return nullptr;
  return MakeMapRgbaTexture(image.Width(), image.Height(), image.Pixels(), image.ByteSize());
}

bool LoadMapBackground(MapBackgroundFiles& files, int32_t mapId, Image& picture) {
  std::vector<uint8_t> bytes;
  const MapFileAnswer answer =
      files.Request(kMapBackgroundArchive, kMapBackgroundGroup, mapId, kMapBackgroundPriority, bytes);
  if (answer == MapFileAnswer::Pending) return false;
  uint64_t consumed = 0;
  if (answer != MapFileAnswer::Done || bytes.empty() || !DecodePng(picture, bytes.data(), bytes.size(), consumed)) {
    picture.Clear();
  }
  return true;
}

// index_ moves before each test, so a call goes on after the element last returned. At the end it
// is pinned to the size, so further calls return kEnd again.
int32_t MapElementIterator::Next(const void* context) {
  while (true) {
    ++index_;
    if (index_ < 0 || static_cast<size_t>(index_) >= elements_.size()) {
      index_ = static_cast<int32_t>(elements_.size());
      return kEnd;
    }
    const int32_t id = elements_[static_cast<size_t>(index_)];
    if (!definitions_.StoreReady() || !definitions_.HasCondition(id)) continue;
    bool result = false;
    if (definitions_.Evaluate(id, context, result) == MapElementDefinitions::Test::Done && result) return index_;
  }
}

}  // namespace hlx
