/*
 * Keeps one map entry per image id and moves it from a running request to either a texture or a
 * lasting failure. Find creates the entry and submits the request; Service later turns the
 * finished answer into a record and drops the request. Find reports Pending until Service has run,
 * so Service must be called regularly.
 */
#include "interface/WebImages.h"

#include "core/image/Image.h"
#include "core/image/Png.h"
#include "text/SpriteGlyphSource.h"

namespace hlx {

// Flags every request before the members are destroyed, so all transfers are told to stop before
// the first one is waited for.
WebImages::~WebImages() {
  for (auto& [id, entry] : entries_) {
    if (entry.request) entry.request->abort.store(true);
  }
}

std::string WebImages::Address(int32_t id) const { return base_ + "/img/image_" + std::to_string(id) + ".png"; }

CanvasStatus WebImages::Find(int32_t id, SpriteBoxImage& image) {
  auto it = entries_.find(id);
  if (it == entries_.end()) {
    // No entry is made here, so this failure is not remembered for the id.
    if (entries_.size() >= kMaxImages || base_.empty()) return CanvasStatus::Failed;
    Entry& entry = entries_[id];
    entry.request = std::make_unique<HttpRequest>();
    entry.request->bodyLimit = kMaxImageBytes;
    entry.request->followRedirects = false;  // the configured host only
    const std::string address = Address(id);
    entry.request->Submit(HeapString(std::string_view(address)), HeapString());
    return CanvasStatus::Pending;
  }
  Entry& entry = it->second;
  if (entry.failed) return CanvasStatus::Failed;
  if (!entry.record || !entry.record->texture) return CanvasStatus::Pending;
  image = SpriteBoxImage{};
  image.texture = entry.record->texture.get();
  return CanvasStatus::Ready;
}

void WebImages::Service() {
  for (auto& [id, entry] : entries_) {
    if (!entry.request) continue;
    const HttpRequestState state = entry.request->State();
    if (state == HttpRequestState::Pending || state == HttpRequestState::Idle) continue;
    if (entry.request->completion.valid()) entry.request->completion.wait();
    const bool png = state == HttpRequestState::Succeeded &&
                     std::string_view(entry.request->contentType.View()) == "image/png";
    if (png) {
      Image decoded;
      uint64_t consumed = 0;
      const std::vector<uint8_t>& body = entry.request->body;
      if (!body.empty() && DecodePng(decoded, body.data(), body.size(), consumed)) {
        entry.record = MakeImageTextureRecord(decoded);
      }
    }
    // Whatever went wrong above, a missing record marks the entry failed, and Find then never
    // submits it again.
    entry.failed = !entry.record;
    entry.request.reset();
  }
}

}  // namespace hlx
