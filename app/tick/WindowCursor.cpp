#include "app/tick/WindowCursor.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "cache/CacheManager.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/SmallDefinitions.h"
#include "core/buffer/ByteBuffer.h"

namespace hlx {

DefinitionCursorImages::DefinitionCursorImages(DefinitionManager* definitions, CacheManager* cache)
    : definitions_(definitions), cache_(cache) {}

CursorImageStatus DefinitionCursorImages::Find(int32_t id, Image& image, int32_t& hotspotX, int32_t& hotspotY) {
  if (id < 0) return CursorImageStatus::Failed;
  if (definitions_ == nullptr || cache_ == nullptr || !definitions_->Ready()) return CursorImageStatus::Pending;
  const AssetStatus* status = nullptr;
  DefinitionRef<CursorDefinition> cursor = definitions_->LookupAs<CursorDefinition>(kCursorKind, id, &status);
  if (!cursor) return status != nullptr && IsPending(*status) ? CursorImageStatus::Pending : CursorImageStatus::Failed;
  if (cursor->image < 0) return CursorImageStatus::Failed;
  const ArchiveInfo* sprites = cache_->Archive(kSpriteArchive);
  if (sprites == nullptr) return CursorImageStatus::Failed;
  SharedByteArray file;
  const AssetStatus& got = cache_->RequestFile(file, *sprites, cursor->image, 0, kPriorityLevels[1], true, false, false);
  if (IsFailed(got)) return CursorImageStatus::Failed;
  if (!IsDone(got) || !file) return CursorImageStatus::Pending;
  ByteBuffer buffer;
  buffer.Resize(file->Capacity());
  buffer.SetPosition(0);
  buffer.WriteBytes(file->Data(), file->Capacity());
  buffer.SetPosition(0);
  Image decoded;
  if (!Image::Load(decoded, buffer) || decoded.IsEmpty()) return CursorImageStatus::Failed;
  image = std::move(decoded);
  hotspotX = cursor->hotspotX;
  hotspotY = cursor->hotspotY;
  return CursorImageStatus::Ready;
}

WindowCursor::~WindowCursor() {
  // SDL frees every cursor when video goes down; only while it is up are
  // they still ours to free. Freeing the cursor on screen puts SDL's
  // default (the system cursor) back.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  for (auto& [id, made] : made_) FreeMade(made);
  if (arrow_ != nullptr) SDL_FreeCursor(arrow_);
}

void WindowCursor::FreeMade(Made& made) {
  if (made.cursor != nullptr) SDL_FreeCursor(made.cursor);
  if (made.surface != nullptr) SDL_FreeSurface(made.surface);
  made = Made{};
}

void WindowCursor::UseArrow() {
  if (arrow_ == nullptr) arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  if (arrow_ != nullptr) SDL_SetCursor(arrow_);
  current_ = -1;
}

void WindowCursor::Update(int32_t id, float pointerX, float pointerY, int32_t areaWidth, int32_t areaHeight) {
  const bool outside = pointerX < 0.0f || pointerY < 0.0f || pointerX >= static_cast<float>(areaWidth) ||
                       pointerY >= static_cast<float>(areaHeight);
  // Past the interfaces' edge no interface chose anything: the window's
  // neighbours (and the desktop) get the arrow.
  Apply(outside ? -1 : id);
}

void WindowCursor::Apply(int32_t id) {
  if (id == current_ || SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  if (id < 0) {
    UseArrow();
    return;
  }
  auto found = made_.find(id);
  if (found == made_.end()) {
    Image image;
    int32_t hotspotX = 0;
    int32_t hotspotY = 0;
    const CursorImageStatus status = images_.Find(id, image, hotspotX, hotspotY);
    if (status == CursorImageStatus::Pending) return;
    if (made_.size() >= kMaxCursors) {
      for (auto it = made_.begin(); it != made_.end();) {
        if (it->first == current_) {
          ++it;
          continue;
        }
        FreeMade(it->second);
        it = made_.erase(it);
      }
    }
    Made made;
    if (status == CursorImageStatus::Ready && !image.IsEmpty()) {
      // The surface owns a copy of the pixels (R, G, B, A bytes).
      made.surface = SDL_CreateRGBSurfaceWithFormat(0, image.Width(), image.Height(), 32, SDL_PIXELFORMAT_RGBA32);
      if (made.surface != nullptr) {
        const size_t row = static_cast<size_t>(image.Width()) * 4;
        auto* pixels = static_cast<uint8_t*>(made.surface->pixels);
        for (int32_t y = 0; y < image.Height(); ++y) {
          std::memcpy(pixels + static_cast<size_t>(y) * static_cast<size_t>(made.surface->pitch), image.PixelAt(0, y),
                      row);
        }
        // The hotspot is given in the sprite's full area; the picture starts
        // at its margins. Clamped to the picture's last column and row: SDL
        // refuses a hotspot on or past its edge.
        const int32_t x = std::clamp(hotspotX - image.marginLeft, 0, image.Width() - 1);
        const int32_t y = std::clamp(hotspotY - image.marginTop, 0, image.Height() - 1);
        made.cursor = SDL_CreateColorCursor(made.surface, x, y);
        if (made.cursor == nullptr) {
          SDL_FreeSurface(made.surface);
          made.surface = nullptr;
        }
      }
    }
    found = made_.emplace(id, made).first;
  }
  // A cursor that could not be made leaves the one on screen in place.
  if (found->second.cursor != nullptr) SDL_SetCursor(found->second.cursor);
  current_ = id;
}

}  // namespace hlx
