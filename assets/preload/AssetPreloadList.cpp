/*
 * Keeps a list of 64-bit keys, least recently used first, that can be saved as bytes and loaded
 * again. After loading, PreloadStep renders and pins the keys a few per call until all are ready;
 * only then does Record accept new uses and SaveDue ask for a save. No lock is taken here, so
 * calls on one list must not overlap.
 */
#include "assets/preload/AssetPreloadList.h"

#include <algorithm>
#include <cstdio>

#include "core/buffer/ByteBuffer.h"

namespace hlx {

bool AssetPreloadList::OnRecordLoaded(const uint8_t* value, uint64_t length) {
  if (value == nullptr || length < 4) return false;
  ByteBuffer record;
  record.Resize(length);
  record.WriteBytes(value, length);
  record.SetPosition(0);
  const uint32_t format = record.ReadUInt8();
  const uint32_t version = record.ReadUInt8();
  const uint32_t count = record.ReadUInt16();
  if (record.Failed() || format != kFormat || version != kVersion) return false;
  if (count == 0) return true;
  // As many keys as the list still has room for, at most the count.
  const size_t room = entries.size() < kInlineCapacity ? kInlineCapacity - entries.size() : 0;
  const size_t take = std::min<size_t>(count, room);
  // A record shorter than what is read from it is damaged: none of it is trusted.
  if (length - 4 < static_cast<uint64_t>(take) * 8) return false;
  for (size_t i = 0; i < take; ++i) {
    uint64_t key = 0;
    // Lowest byte first, as SaveRecord writes it: 2, 1 and six zeros give 258.
    for (int b = 0; b < 8; ++b) key |= static_cast<uint64_t>(record.ReadUInt8()) << (8 * b);
    entries.push_back(key);
  }
  return !record.Failed();
}

void AssetPreloadList::SaveRecord(std::vector<uint8_t>& bytes) const {
  const size_t n = entries.size();
  bytes.clear();
  bytes.reserve(8 * n + 4);
  bytes.push_back(kFormat);
  bytes.push_back(kVersion);
  // The count goes high byte first, unlike the keys: 300 is stored as 1, 44. It has two bytes, so
  // n must not exceed 65535.
  bytes.push_back(static_cast<uint8_t>(n >> 8));
  bytes.push_back(static_cast<uint8_t>(n));
  for (uint64_t key : entries)
    for (int b = 0; b < 8; ++b) bytes.push_back(static_cast<uint8_t>(key >> (8 * b)));
}

void AssetPreloadList::Record(uint64_t key, SpriteTexturePins& pins) {
  // Moving or evicting entries during the preload would shift the positions that nextIndex_ refers
  // to.
  if (!finished_) return;
  auto found = std::find(entries.begin(), entries.end(), key);
  if (found != entries.end()) {
    entries.erase(found);
    entries.push_back(key);
  } else {
    if (entries.size() >= kInlineCapacity) {
      const uint64_t oldest = entries.front();
      entries.erase(entries.begin());
      pins.Unpin(oldest);
    }
    // Set for a new key only; a mere change of order does not cause a save.
    dirty_ = true;
    entries.push_back(key);
  }
  pins.Pin(key);
}

void AssetPreloadList::Restart() {
  // The entries and dirty_ are kept, so a pending save waits until the preload has finished again.
  finished_ = false;
  nextIndex_ = 0;
  percent_ = 0;
}

void AssetPreloadList::OnDeviceReset(int32_t flag) {
  if (flag == 0) Restart();
}

void AssetPreloadList::PreloadStep(SpritePreloader& preloader, SpriteTexturePins& pins) {
  if (finished_) return;
  const uint64_t start = nextIndex_;
  uint64_t done = 0;
  bool allReady = true;
  uint64_t index = nextIndex_;
  uint32_t handled = 0;
  while (index < entries.size() && handled < kKeysPerFrame) {
    const uint64_t key = entries[index];
    const SpritePreloader::Fetch fetch = preloader.Render(key);
    if (fetch == SpritePreloader::Fetch::NoObject) {
      entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
      // A removed key does not count towards kKeysPerFrame.
      continue;  // the next key moved into this position
    }
    ++handled;
    if (fetch == SpritePreloader::Fetch::Ready) {
      ++done;
      // Moves only past an unbroken run of ready keys, so the next step starts at the first one
      // that was not. If four keys are visited from 0 and only the second is not ready, nextIndex_
      // becomes 1 and percent_ 75.
      if (allReady) nextIndex_ = index + 1;
    } else {
      allReady = false;
    }
    pins.Pin(key);
    ++index;
  }
  // An empty list counts as complete, which also avoids dividing by zero. Division rounds down, so
  // 199 of 200 gives 99 and the preload ends only when every key is ready.
  percent_ = entries.empty() ? 100 : static_cast<int32_t>((start + done) * 100 / entries.size());
  if (percent_ > 100) percent_ = 100;
  finished_ = percent_ == 100;
}

bool AssetPreloadList::SaveDue(uint64_t nowMs) {
  if (!finished_ || nowMs <= lastSave_ + kSaveIntervalMs) return false;
  // The interval restarts even when nothing has changed. A true answer clears dirty_, so the
  // caller has to save then.
  lastSave_ = nowMs;
  if (!dirty_) return false;
  dirty_ = false;
  return true;
}

const char* AssetPreloadList::ProgressPrefix(int language) {
  static const char* const kPrefixes[kLanguageCount] = {
      "Pre-loading inventory icons...",
      "Vorbereitung der Inventarsymbole...",
      "Préchargement des icônes de l'inventaire...",
      "Pré-carregando ícones do inventário...",
      "",
      "",
      "Precargando iconos del inventario...",
  };
  // The range check keeps negative or too large numbers from reading outside the table.
  return language >= 0 && language < kLanguageCount ? kPrefixes[language] : "";
}

std::string AssetPreloadList::ProgressText(int language) const {
  char text[128];
  std::snprintf(text, sizeof text, "%s%u%%", ProgressPrefix(language), static_cast<unsigned>(percent_));
  return text;
}

}  // namespace hlx
