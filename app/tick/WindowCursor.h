// WindowCursor: puts the cursor the interfaces chose for the frame on the
// window through SDL. An id names a cursor definition, whose image is a
// sprite of the sprite archive and whose hotspot is given in the sprite's
// full area; -1 is the system arrow.
//
// CursorImageSource finds a cursor's picture and hotspot;
// DefinitionCursorImages is the client's (the cursor definitions of the
// definition manager, the sprite files of the cache).
//
// Ownership: WindowCursor owns the SDL cursors (and their surfaces) it made,
// one per id, kept for the next time the id comes back, and the system
// arrow; the destructor frees them (SDL's default cursor comes back), and
// it must run while SDL's video is up (once video is down SDL has freed
// every cursor and the destructor frees nothing). The source is the caller's and outlives it.
// An id whose definition or sprite does not exist or decode is remembered
// as failed and is not asked for again; the cursor on screen stays as it
// was. Bounds: at most kMaxCursors ids are kept; past that the cache is
// emptied (except the cursor on screen). Main thread only (SDL).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "core/image/Image.h"

struct SDL_Cursor;
struct SDL_Surface;

namespace hlx {

class CacheManager;
struct ArchiveInfo;
class DefinitionManager;

enum class CursorImageStatus { Ready, Pending, Failed };

class CursorImageSource {
 public:
  virtual ~CursorImageSource() = default;
  // The picture of cursor `id` (RGBA, its margins place it in the sprite's
  // area) and its hotspot in that area.
  virtual CursorImageStatus Find(int32_t id, Image& image, int32_t& hotspotX, int32_t& hotspotY) = 0;
};

class DefinitionCursorImages final : public CursorImageSource {
 public:
  static constexpr uint32_t kCursorKind = 33;
  static constexpr int32_t kSpriteArchive = 8;

  // Either may be null: every cursor is then pending.
  DefinitionCursorImages(DefinitionManager* definitions, CacheManager* cache);
  // The client's current definitions and cache (either may change between frames).
  void Bind(DefinitionManager* definitions, CacheManager* cache) {
    definitions_ = definitions;
    cache_ = cache;
  }
  CursorImageStatus Find(int32_t id, Image& image, int32_t& hotspotX, int32_t& hotspotY) override;

 private:
  DefinitionManager* definitions_;
  CacheManager* cache_;
};

class WindowCursor {
 public:
  static constexpr size_t kMaxCursors = 64;

  explicit WindowCursor(CursorImageSource& images) : images_(images) {}
  ~WindowCursor();
  WindowCursor(const WindowCursor&) = delete;
  WindowCursor& operator=(const WindowCursor&) = delete;

  // Once per frame with the chosen id and where the pointer is, in
  // interface units, over an interface area of areaWidth x areaHeight: with
  // the pointer outside the area the system arrow comes back (once), and
  // the chosen id waits until the pointer is over the interfaces again.
  void Update(int32_t id, float pointerX, float pointerY, int32_t areaWidth, int32_t areaHeight);
  // A change of id changes the cursor once its picture is there (a pending
  // one is asked for again next frame).
  void Apply(int32_t id);
  // The id on screen (-1: the system arrow).
  int32_t Current() const { return current_; }

 private:
  struct Made {
    SDL_Cursor* cursor = nullptr;  // null: the id failed
    SDL_Surface* surface = nullptr;
  };
  void UseArrow();
  void FreeMade(Made& made);

  CursorImageSource& images_;
  std::map<int32_t, Made> made_;
  SDL_Cursor* arrow_ = nullptr;
  int32_t current_ = -1;
};

}  // namespace hlx
