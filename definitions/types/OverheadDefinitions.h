// What is drawn above entities (groups 46 and 72 of the configuration
// archive): OverheadMarkDefinition, a timed mark of sprites and a formatted
// text that variable state may redirect to another mark, and
// OverheadBarDefinition, a timed bar of sprites ordered by its sort key.
//
// Both are sprite sets: their providers keep the textures of their sprites
// (atlas pictures made from the sprite files of archive 8), at most
// kSpriteTextures each, by sprite id; GetSprite loads every sprite of the
// definition at the first miss of any of them. A negative sprite id never
// reaches the archive.
//
// A mark owns its transform list and text. Bounds: reads go through the
// bounded ByteBuffer; a sprite file that does not decode caches nothing.
// Threads: decoded on the loading thread, read-only once published; the
// sprite textures and their caches are the main thread's.
#pragma once

#include <cstdint>
#include <vector>

#include "definitions/Definition.h"
#include "definitions/providers/ProviderFrontCache.h"

namespace hlx {

class ArchiveSet;
class SpriteAtlas;
class SpriteFileDecoder;
struct ArchiveInfo;
struct SpriteEntry;

// What loading a sprite texture needs: the texture manager's sprite atlas,
// the sprite archive and the decoder of sprite files (registered by the
// layer that knows the format). Any member null: nothing loads.
struct SpriteTextureContext {
  SpriteAtlas* atlas = nullptr;
  ArchiveSet* archives = nullptr;
  const ArchiveInfo* spriteArchive = nullptr;
  SpriteFileDecoder* decoder = nullptr;
};

inline constexpr int32_t kSpriteTextures = 32;
using SpriteTextureCache = LruIdHashMap<SpriteEntry, kSpriteTextures>;

// Whether a cached texture still has its place in the atlas (a device reset
// takes the pages away).
bool IsSpriteTextureValid(const SharedRef<SpriteEntry>& texture);

class SpriteSetDefinition : public Definition {
 public:
  static constexpr int32_t kMaxSprites = 6;
  using Definition::Definition;

  // The sprite ids in field order; answers their count.
  virtual int32_t SpriteIds(int32_t (&ids)[kMaxSprites]) const = 0;

  // Makes sure the sprite's texture is cached (a negative id: nothing).
  void LoadSprite(const SpriteTextureContext& context, int32_t spriteId) const;
  // The entry holding the sprite's texture, or the empty entry.
  const SpriteTextureCache::Entry& GetSprite(const SpriteTextureContext& context, int32_t spriteId) const;

 private:
  SpriteTextureCache* Textures() const;
};

class OverheadMarkDefinition final : public SpriteSetDefinition {
 public:
  static constexpr int32_t kPoolSlots = 32;
  using SpriteSetDefinition::SpriteSetDefinition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;
  int32_t SpriteIds(int32_t (&ids)[kMaxSprites]) const override;

  uint8_t hasTextColour = 0;
  int32_t font = -1;
  int32_t textColour = 0xFFFFFF;
  int32_t duration = 70;
  int32_t sprite3 = -1;
  int32_t sprite5 = -1;
  int32_t sprite4 = -1;
  int32_t sprite6 = -1;
  int32_t offset7 = 0;
  int32_t offset10 = 0;
  int32_t timing = -1;
  String textFormat;
  int32_t replaceMode = -1;
  int32_t offset13 = 0;
  int32_t offset16a = 0;
  int32_t offset16b = 0;
  std::vector<int32_t> transforms;  // n + 1 ids, then the default
  int32_t transformSelectorB = -1;
  int32_t transformSelectorA = -1;
  int32_t value19 = 1;
  int32_t value20 = 1;
};

class OverheadBarDefinition final : public SpriteSetDefinition {
 public:
  static constexpr int32_t kPoolSlots = 32;
  using SpriteSetDefinition::SpriteSetDefinition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;
  int32_t SpriteIds(int32_t (&ids)[kMaxSprites]) const override;

  int32_t sortKey = 255;
  int32_t option3 = 255;
  int32_t timing = -1;
  int32_t flagOne = 1;
  int32_t duration = 70;
  int32_t sprite7 = -1;
  int32_t sprite8 = -1;
  int32_t sprite9 = -1;
  int32_t sprite10 = -1;
  int32_t sprite12 = -1;
  int32_t sprite13 = -1;
};

// The sprite-set kinds' providers keep their textures in their front caches.
using OverheadMarkProvider = FrontCachedDefinitionProvider<OverheadMarkDefinition, kSpriteTextures, SpriteEntry>;
using OverheadBarProvider = FrontCachedDefinitionProvider<OverheadBarDefinition, kSpriteTextures, SpriteEntry>;

}  // namespace hlx
