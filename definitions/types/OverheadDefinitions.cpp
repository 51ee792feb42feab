/*
 * Decodes timed overhead marks and bars and turns their sprite files into atlas textures on
 * demand. DecodeOpcode fills in the sprite ids, SpriteIds lists them, and GetSprite answers from
 * the provider's cache, running LoadSprite over the whole list when the wanted texture is absent
 * or stale. The cache sits in the provider, so definitions of one kind share the texture of an
 * equal sprite id. A load that cannot finish returns silently and inserts nothing, so a later
 * GetSprite tries again.
 */
#include "definitions/types/OverheadDefinitions.h"

#include "cache/ArchiveSet.h"
#include "render/atlas/SpriteAtlas.h"
#include "render/atlas/SpriteCache.h"

namespace hlx {

bool IsSpriteTextureValid(const SharedRef<SpriteEntry>& texture) {
  return texture && texture->placed != 0 && texture->page;
}

// The cache is a member of the concrete provider type, hence the casts. Any other provider, or
// none, gives null, and the callers then load nothing.
SpriteTextureCache* SpriteSetDefinition::Textures() const {
  DefinitionProvider* provider = Provider();
  if (auto* marks = dynamic_cast<OverheadMarkProvider*>(provider)) return &marks->frontCache;
  if (auto* bars = dynamic_cast<OverheadBarProvider*>(provider)) return &bars->frontCache;
  return nullptr;
}

void SpriteSetDefinition::LoadSprite(const SpriteTextureContext& context, int32_t spriteId) const {
  if (spriteId < 0) return;
  SpriteTextureCache* textures = Textures();
  if (textures == nullptr || context.atlas == nullptr || context.archives == nullptr ||
      context.spriteArchive == nullptr || context.decoder == nullptr) {
    return;
  }
  // Tests validity, not mere presence, so a texture that lost its page is built again, while
  // GetSprite's loop skips siblings that are still good.
  if (IsSpriteTextureValid(textures->Get(static_cast<uint64_t>(spriteId)).ref)) return;
  SharedByteArray file;
  if (!IsDone(context.archives->RequestFile(file, *context.spriteArchive, spriteId, kPriorityLevels[1], false, false)) ||
      !file) {
    return;  // asked again by a later call
  }
  file->SetPosition(0);
  std::vector<SpriteFileFrame> frames;
  if (!context.decoder->Decode(*file, frames) || frames.empty()) return;
  const SpriteFileFrame& first = frames.front();
  // Both factors are widened before multiplying, so a huge size read from the file cannot overflow
  // 32 bits and pass the check. A 16 by 8 frame needs at least 128 pixels.
  if (first.width <= 0 || first.height <= 0 ||
      first.pixels.size() < static_cast<uint64_t>(first.width) * static_cast<uint64_t>(first.height)) {
    return;
  }
  // The whole frame is the picture: no border texels to leave out of it.
  SharedRef<SpriteEntry> texture = context.atlas->Create(reinterpret_cast<const uint8_t*>(first.pixels.data()),
                                                         first.width, first.height, 0, first.header,
                                                         SharedRef<AtlasPage>());
  if (texture) textures->Insert(texture, static_cast<uint64_t>(spriteId));
}

// On a miss this loads the definition's own sprites, not spriteId as such: an id outside SpriteIds
// is found only if another definition already cached it.
const SpriteTextureCache::Entry& SpriteSetDefinition::GetSprite(const SpriteTextureContext& context,
                                                                int32_t spriteId) const {
  SpriteTextureCache* textures = Textures();
  if (spriteId < 0 || textures == nullptr) return SpriteTextureCache::Empty();
  const SpriteTextureCache::Entry& held = textures->Get(static_cast<uint64_t>(spriteId));
  if (IsSpriteTextureValid(held.ref)) return held;
  int32_t ids[kMaxSprites];
  const int32_t count = SpriteIds(ids);
  for (int32_t i = 0; i < count; ++i) LoadSprite(context, ids[i]);
  // Looked up afresh because the loads may have filled the entry. It can still lack a valid
  // texture, for instance while the file is not yet available.
  return textures->Get(static_cast<uint64_t>(spriteId));
}

// Fills four of the six slots and leaves the rest unset, so callers must stop at the returned
// count.
int32_t OverheadMarkDefinition::SpriteIds(int32_t (&ids)[kMaxSprites]) const {
  ids[0] = sprite3;
  ids[1] = sprite5;
  ids[2] = sprite4;
  ids[3] = sprite6;
  return 4;
}

int32_t OverheadBarDefinition::SpriteIds(int32_t (&ids)[kMaxSprites]) const {
  ids[0] = sprite7;
  ids[1] = sprite8;
  ids[2] = sprite9;
  ids[3] = sprite10;
  ids[4] = sprite12;
  ids[5] = sprite13;
  return 6;
}

const AssetStatus& OverheadMarkDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  switch (opcode) {
    case 1: font = buffer.ReadSmart32(); break;
    case 2:
      textColour = ReadUInt24(buffer);
      hasTextColour = 1;
      break;
    case 3: sprite3 = buffer.ReadSmart32(); break;
    case 4: sprite4 = buffer.ReadSmart32(); break;
    case 5: sprite5 = buffer.ReadSmart32(); break;
    case 6: sprite6 = buffer.ReadSmart32(); break;
    case 7: offset7 = ReadInt16(buffer); break;
    case 8: buffer.ReadString(textFormat, true); break;
    case 9: duration = buffer.ReadUInt16(); break;
    case 10: offset10 = ReadInt16(buffer); break;
    // Shorthand for a timing of 0 without a payload; opcode 14 carries an explicit value.
    // Whichever comes last in the file wins.
    case 11: timing = 0; break;
    case 12: replaceMode = buffer.ReadUInt8(); break;
    case 13: offset13 = ReadInt16(buffer); break;
    case 14: timing = buffer.ReadUInt16(); break;
    case 16:
      offset16a = ReadInt16(buffer);
      offset16b = ReadInt16(buffer);
      break;
    case 17:
    case 18: ReadIdSelection(buffer, opcode == 18, transformSelectorA, transformSelectorB, transforms); break;
    case 19: value19 = ReadInt16(buffer); break;
    case 20: value20 = ReadInt16(buffer); break;
    default: break;
  }
  return kAssetDone;
}

const AssetStatus& OverheadBarDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  switch (opcode) {
    case 1:
    // The value is dropped, but its two bytes must be consumed or the next opcode would be read
    // from the wrong position.
    case 6: buffer.ReadUInt16(); break;
    case 2: sortKey = buffer.ReadUInt8(); break;
    case 3: option3 = buffer.ReadUInt8(); break;
    case 4: timing = 0; break;
    case 5: duration = buffer.ReadUInt16(); break;
    case 7: sprite7 = buffer.ReadSmart32(); break;
    case 8: sprite8 = buffer.ReadSmart32(); break;
    case 9: sprite9 = buffer.ReadSmart32(); break;
    case 10: sprite10 = buffer.ReadSmart32(); break;
    case 11: timing = buffer.ReadUInt16(); break;
    case 12: sprite12 = buffer.ReadSmart32(); break;
    case 13: sprite13 = buffer.ReadSmart32(); break;
    default: break;
  }
  return kAssetDone;
}

}  // namespace hlx
