// Decoders of the zone packets. Each reads its fields whole and yields its
// change as an operation; a single packet applies its operation at once,
// a zone batch only once every sub-packet has been read (a malformed batch
// applies nothing). Changes apply in arrival order inside the named zone;
// a packet whose zone lies on no map level (no zone named yet) changes
// nothing, and the ground-item and tile-sound packets also stay inside the
// bounds of the loaded map area.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "core/text/String.h"
#include "protocol/TimedObjectPackets.h"
#include "protocol/EntityPackets.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"
#include "protocol/ProtocolReaders.h"
#include "scene/effects/SpotEffectObject.h"
#include "scene/effects/ProjectileList.h"

namespace hlx {
namespace {

using Status = const PacketStatus&;
using Op = std::function<void()>;
constexpr float kPi = 3.14159265358979f;

// The input of one zone parser. The zone is a copy, so a batch can parse against its own zone
// before that becomes the world's current one; the world and the reader are references. localIndex
// is -1 without a local player.
struct ZoneIn {
  EntityWorld& w;
  ZoneContext zone;
  int32_t localIndex;
  ByteBuffer& p;
};

using ZoneParser = bool (*)(ZoneIn&, std::vector<Op>&);

// Parsers test this after reading all their fields: in a batch the next sub-packet starts where
// this one ends, so even a change that is dropped must take its bytes.
bool ZoneOnMap(const ZoneContext& zone) { return zone.level >= 0 && zone.level <= 3; }

// Bits 4 to 6 hold x and bits 0 to 2 hold y inside the 8 by 8 zone; the other two bits are
// ignored. Position 0x35 is the tile at zone.x + 3, zone.y + 5.
void TileOf(const ZoneContext& zone, uint32_t position, int32_t& x, int32_t& y) {
  x = zone.x + static_cast<int32_t>((position >> 4) & 7);
  y = zone.y + static_cast<int32_t>(position & 7);
}

// ---- Ground items ----

void AddItem(EntityWorld& w, TileKey tile, int32_t id, int32_t quantity) {
  GroundItemPiles& piles = w.objects.groundItems;
  // A tile that already holds a pile skips the bounds test.
  if (piles.piles.count(tile) == 0 && !piles.Accepts(tile.x, tile.y)) return;
  piles.Add(tile, id, quantity);
}

bool GroundItemAdd(ZoneIn& z, std::vector<Op>& ops) {
  const uint32_t position = z.p.ReadUInt8();
  const uint32_t qHigh = z.p.ReadUInt8(), qLow = z.p.ReadUInt8();
  const uint32_t iLow = z.p.ReadUInt8(), iHigh = z.p.ReadUInt8();
  if (z.p.Failed()) return false;
  if (!ZoneOnMap(z.zone)) return true;
  TileKey tile{z.zone.level, 0, 0};
  TileOf(z.zone, position, tile.x, tile.y);
  // The low quantity byte is sent with 128 added. Bytes 0x01 and 0x85 give 0x0105, a quantity of
  // 261.
  const int32_t quantity = static_cast<int32_t>((qHigh << 8) | ((qLow - 128) & 0xFF));
  const int32_t id = static_cast<int32_t>(iLow | (iHigh << 8));
  EntityWorld* w = &z.w;
  ops.push_back([w, tile, id, quantity] {
    // The bounds are tested when the operation runs, not while decoding, so they are those of the
    // moment the change applies.
    if (w->objects.groundItems.Accepts(tile.x, tile.y)) AddItem(*w, tile, id, quantity);
  });
  return true;
}

// Reads quantity, item id and a player index, in that order, and adds the item unless the index is
// the local player's. With no local player the -1 matches no 16-bit value, so nothing is filtered.
bool GroundItemAddFiltered(ZoneIn& z, std::vector<Op>& ops) {
  uint32_t v[3];
  for (uint32_t& value : v) {
    // The low byte is read in its own statement because the order of two reads within one
    // expression would not be fixed.
    const uint32_t low = z.p.ReadUInt8();
    value = ((low - 128) & 0xFF) | (z.p.ReadUInt8() << 8);
  }
  const uint32_t position = (128 - z.p.ReadUInt8()) & 0xFF;
  if (z.p.Failed()) return false;
  if (!ZoneOnMap(z.zone) || static_cast<int32_t>(v[2]) == z.localIndex) return true;
  TileKey tile{z.zone.level, 0, 0};
  TileOf(z.zone, position, tile.x, tile.y);
  EntityWorld* w = &z.w;
  const int32_t quantity = static_cast<int32_t>(v[0]), id = static_cast<int32_t>(v[1]);
  ops.push_back([w, tile, id, quantity] {
    if (w->objects.groundItems.Accepts(tile.x, tile.y)) AddItem(*w, tile, id, quantity);
  });
  return true;
}

bool GroundItemRemove(ZoneIn& z, std::vector<Op>& ops) {
  const int32_t id = static_cast<int32_t>(z.p.ReadUInt16());
  const uint32_t position = z.p.ReadUInt8();
  if (z.p.Failed()) return false;
  if (!ZoneOnMap(z.zone)) return true;
  TileKey tile{z.zone.level, 0, 0};
  TileOf(z.zone, position, tile.x, tile.y);
  EntityWorld* w = &z.w;
  ops.push_back([w, tile, id] { w->objects.groundItems.Remove(tile, id); });
  return true;
}

bool GroundItemQuantity(ZoneIn& z, std::vector<Op>& ops) {
  const uint32_t position = z.p.ReadUInt8();
  const int32_t id = static_cast<int32_t>(z.p.ReadUInt16());
  const int32_t oldQuantity = static_cast<int32_t>(z.p.ReadUInt16());
  const int32_t newQuantity = static_cast<int32_t>(z.p.ReadUInt16());
  if (z.p.Failed()) return false;
  if (!ZoneOnMap(z.zone)) return true;
  TileKey tile{z.zone.level, 0, 0};
  TileOf(z.zone, position, tile.x, tile.y);
  EntityWorld* w = &z.w;
  // Captures the world pointer and plain values; z itself is not captured. The old quantity goes
  // along with the id so that ChangeQuantity gets both.
  ops.push_back([=] { w->objects.groundItems.ChangeQuantity(tile, id, oldQuantity, newQuantity); });
  return true;
}

// ---- Location changes ----

LocationShapePlacement PlacementOf(const PlacementTransform& t) {
  LocationShapePlacement p;
  p.shape = t.shape;
  p.rotation = t.rotation;
  // Four components are copied each; DecodePlacementTransform sets the fourth of translation and
  // scale to 0 when it reads a transform block.
  for (int i = 0; i < 4; ++i) {
    p.transform.rotation[i] = t.orientation[i];
    p.transform.translation[i] = t.translation[i];
    p.transform.scale[i] = t.scale[i];
  }
  return p;
}

// A location change of the zone's packets (from the pool of spawned locations).
SharedRef<SpawnedLocation> MakeRecord(int32_t kind, int32_t id, int32_t furtherValue, int32_t level, int32_t x,
                                      int32_t y, const PlacementTransform& transform, bool transformBlock) {
  // May come back null when no record could be made, so callers test it before use and then drop
  // the change while still reporting the packet as read.
  SharedRef<SpawnedLocation> r;
  MakeSpawnedLocation(r, kind, id, furtherValue, LocationPosition{level, x, y}, PlacementOf(transform),
                      transformBlock ? 1 : 0);
  return r;
}

// The record of shapes 2 and 8 brings a second one at the internal shapes 23 and 24.
SharedRef<SpawnedLocation> SecondPart(const SpawnedLocation& r) {
  // Builds the partner record with a turned rotation: shape 2 at rotation 3 gives shape 23 at
  // rotation 0, shape 8 at rotation 3 gives shape 24 at rotation 1. Null means that the shape has
  // no partner or that no record could be made.
  if (r.placement.shape != 2 && r.placement.shape != 8) return nullptr;
  LocationShapePlacement placement = r.placement;
  if (r.placement.shape == 2) {
    placement.shape = 23;
    placement.rotation = static_cast<uint8_t>((r.placement.rotation + 1) & 3);
  } else {
    placement.shape = 24;
    placement.rotation = static_cast<uint8_t>((r.placement.rotation + 2) & 3);
  }
  SharedRef<SpawnedLocation> second;
  MakeSpawnedLocation(second, r.action, r.id, r.animation, LocationPosition{r.level, r.x, r.y}, placement,
                      r.hasTransform);
  if (second) {
    // Copied as they are now, so the first record must be complete before it is passed in.
    second->animationA = r.animationA;
    second->payload = r.payload;
  }
  return second;
}

// The partner is made here, at decoding, and not when the operation runs; later changes to the
// record's fields do not reach it. Both are added in one operation, the record first.
void QueueWithSecond(std::vector<Op>& ops, EntityWorld& w, SharedRef<SpawnedLocation> record) {
  EntityWorld* world = &w;
  auto second = SecondPart(*record);
  ops.push_back([world, record, second] {
    world->objects.locations.Add(record);
    if (second) world->objects.locations.Add(second);
  });
}

// Common end of the two action packets: makes a record of action 1 without an id and queues it
// alone, with no partner for shapes 2 and 8. The shape byte holds the rotation in bits 0 and 1 and
// the shape in bits 2 to 6, so 0x2B is shape 10 at rotation 3.
bool ActionFields(ZoneIn& z, std::vector<Op>& ops, int32_t level, int32_t x, int32_t y, int32_t animation,
                  uint32_t parameter, uint32_t shapeByte) {
  PlacementTransform t;
  t.shape = static_cast<uint8_t>((shapeByte >> 2) & 31);
  t.rotation = static_cast<uint8_t>(shapeByte & 3);
  SharedRef<SpawnedLocation> r = MakeRecord(1, -1, animation, level, x, y, t, false);
  if (!r) return true;  // no memory for the record: the change is dropped, the packet was read whole
  r->animationA = static_cast<int32_t>(parameter);
  EntityWorld* world = &z.w;
  ops.push_back([world, r] { world->objects.locations.Add(r); });
  return true;
}

bool LocationAction(ZoneIn& z, std::vector<Op>& ops) {
  const uint32_t position = z.p.ReadUInt8();
  const int32_t animation = static_cast<int32_t>(z.p.ReadUInt32());
  // The single bytes are disguised in two ways here: sent with 128 added, or negated. The mask
  // brings the unsigned result back to 0 to 255.
  const uint32_t parameter = (z.p.ReadUInt8() - 128) & 0xFF;
  const uint32_t shape = (0 - z.p.ReadUInt8()) & 0xFF;
  if (z.p.Failed()) return false;
  if (!ZoneOnMap(z.zone)) return true;
  int32_t x, y;
  TileOf(z.zone, position, x, y);
  return ActionFields(z, ops, z.zone.level, x, y, animation, parameter, shape);
}

// Reads a 32-bit value whose halves are swapped: the bytes 33 44 11 22 (hex) give 0x11223344. Each
// read has its own declarator, which fixes their order.
uint32_t Mixed1(ByteBuffer& p) {
  const uint32_t b0 = p.ReadUInt8(), b1 = p.ReadUInt8(), b2 = p.ReadUInt8(), b3 = p.ReadUInt8();
  return (b2 << 24) | (b3 << 16) | (b0 << 8) | b1;
}

// Carries its own map position instead of a place in the zone, so the current zone is neither used
// nor tested.
bool LocationActionAbsolute(ZoneIn& z, std::vector<Op>& ops) {
  const uint32_t packed = Mixed1(z.p);
  const uint32_t parameter = (0 - z.p.ReadUInt8()) & 0xFF;
  const uint32_t shape = (0 - z.p.ReadUInt8()) & 0xFF;
  const int32_t animation = static_cast<int32_t>(Mixed1(z.p));
  if (z.p.Failed()) return false;
  int32_t level = -1, x = 0, y = 0;
  // Level sits in bits 28 and 29, x in bits 14 to 27 and y in bits 0 to 13. All bits set means no
  // position: the record is then made at level -1, tile 0, 0.
  if (packed != 0xFFFFFFFFu) {
    level = static_cast<int32_t>((packed >> 28) & 3);
    x = static_cast<int32_t>((packed >> 14) & 0x3FFF);
    y = static_cast<int32_t>(packed & 0x3FFF);
  }
  return ActionFields(z, ops, level, x, y, animation, parameter, shape);
}

bool LocationAdd(ZoneIn& z, std::vector<Op>& ops) {
  const uint32_t shape = z.p.ReadUInt8();
  const uint32_t position = (0 - z.p.ReadUInt8()) & 0xFF;
  const uint32_t b0 = z.p.ReadUInt8(), b1 = z.p.ReadUInt8(), b2 = z.p.ReadUInt8(), b3 = z.p.ReadUInt8();
  PlacementTransform t;
  // The transform block follows the id, so it must be decoded after those four bytes. Bit 7 of the
  // shape byte announces the block and also marks the record as having a transform.
  if (z.p.Failed() || !DecodePlacementTransform(t, static_cast<uint8_t>(shape), z.p)) return false;
  if (!ZoneOnMap(z.zone)) return true;
  int32_t x, y;
  TileOf(z.zone, position, x, y);
  // An added location plays no animation of its own (further value -1).
  SharedRef<SpawnedLocation> r = MakeRecord(2, static_cast<int32_t>(b0 | (b1 << 8) | (b2 << 16) | (b3 << 24)), -1,
                                            z.zone.level, x, y, t, (shape & 0x80) != 0);
  if (r) QueueWithSecond(ops, z.w, r);
  return true;
}

// Gives each customisation that reaches the map a number of its own; it is shared by all clients
// in the process and starts at 1.
int32_t gLocationCustomisationSerial = 0;

bool LocationAddCustomised(ZoneIn& z, std::vector<Op>& ops) {
  const uint32_t position = z.p.ReadUInt8();
  const int32_t id = static_cast<int32_t>(ReadUInt32MixedAlt(z.p));
  const uint32_t shape = (z.p.ReadUInt8() - 128) & 0xFF;
  const uint32_t flags = z.p.ReadUInt8();
  PlacementTransform t;
  if (z.p.Failed() || !DecodePlacementTransform(t, static_cast<uint8_t>(shape), z.p)) return false;
  // Read whole into a local record first: what the packet holds does not
  // depend on whether memory for the shared one is there.
  LocationCustomisation read;
  // Bit 0 of the flags means that no lists follow, whatever the other bits say. Otherwise bits 1,
  // 2 and 3 each announce a counted list, in this order, with 32-bit models and 16-bit recolours
  // and retextures.
  if (!(flags & 1)) {
    if (flags & 2) {
      const uint32_t n = z.p.ReadUInt8();
      for (uint32_t i = 0; i < n && !z.p.Failed(); ++i) read.models.push_back(static_cast<int32_t>(z.p.ReadUInt32()));
    }
    if (flags & 4) {
      const uint32_t n = z.p.ReadUInt8();
      for (uint32_t i = 0; i < n && !z.p.Failed(); ++i) read.recolours.push_back(static_cast<uint16_t>(z.p.ReadUInt16()));
    }
    if (flags & 8) {
      const uint32_t n = z.p.ReadUInt8();
      for (uint32_t i = 0; i < n && !z.p.Failed(); ++i) read.retextures.push_back(static_cast<uint16_t>(z.p.ReadUInt16()));
    }
  }
  SharedRef<LocationCustomisation> custom;
  // With all lists empty the record carries no customisation at all and is added like a plain
  // location, though with action 4.
  if (!read.models.empty() || !read.recolours.empty() || !read.retextures.empty()) {
    custom = MakeShared<LocationCustomisation>(std::move(read));
  }
  if (z.p.Failed()) return false;
  if (!ZoneOnMap(z.zone)) return true;
  // Numbered after the failure and zone tests, so a dropped packet uses up no serial.
  if (custom) custom->serial = ++gLocationCustomisationSerial;
  int32_t x, y;
  TileOf(z.zone, position, x, y);
  SharedRef<SpawnedLocation> r = MakeRecord(4, id, -1, z.zone.level, x, y, t, (shape & 0x80) != 0);
  if (!r) return true;
  // Must precede QueueWithSecond, which copies the payload into the partner record.
  r->payload = custom;
  QueueWithSecond(ops, z.w, r);
  return true;
}

// Blanks the record before dropping it: the record is shared, so any other holder then sees a
// default location and not the old one. A key without an entry changes nothing.
void ResetAndErase(LocationChangeList& list, uint64_t key) {
  auto it = list.applied.find(key);
  if (it == list.applied.end()) return;
  if (it->second) *it->second = SpawnedLocation{};
  list.applied.erase(it);
}

bool LocationRemove(ZoneIn& z, std::vector<Op>& ops) {
  const uint32_t shape = (128 - z.p.ReadUInt8()) & 0xFF;
  const uint32_t position = (0 - z.p.ReadUInt8()) & 0xFF;
  if (z.p.Failed()) return false;
  if (!ZoneOnMap(z.zone)) return true;
  int32_t x, y;
  TileOf(z.zone, position, x, y);
  PlacementTransform t;
  t.shape = static_cast<uint8_t>((shape >> 2) & 31);
  t.rotation = static_cast<uint8_t>(shape & 3);
  // Action 3 with no id: a removal names just a place, a shape and a rotation.
  SharedRef<SpawnedLocation> r = MakeRecord(3, -1, -1, z.zone.level, x, y, t, false);
  if (!r) return true;
  SharedRef<SpawnedLocation> second = SecondPart(*r);
  EntityWorld* w = &z.w;
  ops.push_back([w, r, second] {
    LocationChangeList& list = w->objects.locations;
    const uint64_t key = LocationSlotKey(*r);
    // First the applied change in the slot goes, then those still pending, and last the removal is
    // queued. Adding it earlier would lose it, because it has the same key as the pending changes
    // being erased.
    ResetAndErase(list, key);
    list.pending.erase(std::remove_if(list.pending.begin(), list.pending.end(),
                                      [&](const SharedRef<SpawnedLocation>& p) {
                                        return LocationSlotKey(*p) == key;
                                      }),
                       list.pending.end());
    list.Add(r);
    if (second) list.Add(second);
  });
  return true;
}

bool LocationPrefetch(ZoneIn& z, std::vector<Op>&) {
  // Five bytes are read and ignored so that a batch stays aligned on its next sub-packet.
  z.p.ReadUInt32();
  z.p.ReadUInt8();
  // Fetching the model files ahead of use is the cache's; nothing changes here.
  return !z.p.Failed();
}

// ---- Projectiles ----

void AddProjectile(EntityWorld& w, const Projectile& projectile) {
  if (!w.mapLoaded) return;
  auto& list = w.objects.projectiles;
  // The list is in order of arrival, so a full one gives up its oldest projectile for the new one.
  if (list.size() >= WorldObjects::kMaxProjectiles) list.pop_front();
  list.push_back(projectile);
  // The launch repeats the same values for the drawn list, when there is one. The map's y becomes
  // z there, since the launch keeps heights apart from the ground plane.
  if (w.projectileList != nullptr) {
    ProjectileLaunch launch;
    launch.graphicId = projectile.graphic;
    launch.firstCycle = projectile.startCycle;
    launch.lastCycle = projectile.endCycle;
    launch.sourceRef = projectile.source;
    launch.targetRef = projectile.target;
    launch.flag = static_cast<uint8_t>(projectile.flag);
    launch.startHeight = projectile.startHeight;
    launch.endHeight = projectile.endHeight;
    launch.sourceX = projectile.sourceX;
    launch.sourceZ = projectile.sourceY;
    launch.targetX = projectile.targetX;
    launch.targetZ = projectile.targetY;
    launch.arcValue = projectile.pathValue;
    launch.angle = projectile.angle;
    launch.level = projectile.level;
    w.projectileList->Add(launch, w.scene);
  }
}

// Highest byte first. The separate declarators keep the three reads in order.
uint32_t U24(ByteBuffer& p) {
  const uint32_t a = p.ReadUInt8(), b = p.ReadUInt8(), c = p.ReadUInt8();
  return (a << 16) | (b << 8) | c;
}

// A full turn has 256 steps, so 64 gives a quarter turn, pi / 2. The -1 for no angle passes
// through unscaled; callers turn the byte 255 into it.
float AngleOf(int32_t value) { return value == -1 ? -1.0f : static_cast<float>(value) * 2.0f * kPi / 256.0f; }

bool ProjectileFromTile(ZoneIn& z, std::vector<Op>& ops) {
  ByteBuffer& p = z.p;
  // Bit 7 is the flag, bits 3 to 5 are x and bits 0 to 2 are y, a different packing from the
  // position byte of TileOf.
  const uint32_t b0 = p.ReadUInt8();
  const int32_t tdx = static_cast<int8_t>(p.ReadUInt8());
  const int32_t tdy = static_cast<int8_t>(p.ReadUInt8());
  Projectile pr;
  pr.target = static_cast<int32_t>(U24(p));
  const uint32_t graphic = p.ReadUInt16();
  pr.startHeight = static_cast<int32_t>(p.ReadUInt8()) * 16;
  pr.endHeight = static_cast<int32_t>(p.ReadUInt8()) * 16;
  pr.startCycle = static_cast<int32_t>(p.ReadUInt16());
  pr.endCycle = static_cast<int32_t>(p.ReadUInt16());
  const uint32_t angle = p.ReadUInt8();
  pr.pathValue = static_cast<int32_t>(p.ReadUInt16()) * 4;
  // Three bytes are read without use; they belong to the packet, and skipping the reads would
  // shift whatever follows in a batch.
  p.ReadUInt8();
  p.ReadUInt8();
  p.ReadUInt8();
  if (p.Failed()) return false;
  // Graphic 0xFFFF names no projectile: the packet is valid but changes nothing.
  if (graphic == 0xFFFF || !ZoneOnMap(z.zone)) return true;
  pr.graphic = static_cast<int32_t>(graphic);
  pr.flag = (b0 >> 7) & 1;
  pr.source = 0x00FF0000;
  const int32_t sx = z.zone.x + static_cast<int32_t>((b0 >> 3) & 7);
  const int32_t sy = z.zone.y + static_cast<int32_t>(b0 & 7);
  // A tile is 512 units wide and the 256 reaches its centre, so tile 10 gives 5376. The target
  // adds the signed tile offsets before the same scaling.
  pr.sourceX = static_cast<int32_t>(sx * 512.0 + 256.0);
  pr.sourceY = static_cast<int32_t>(sy * 512.0 + 256.0);
  pr.targetX = static_cast<int32_t>((sx + tdx) * 512.0 + 256.0);
  pr.targetY = static_cast<int32_t>((sy + tdy) * 512.0 + 256.0);
  pr.angle = AngleOf(angle == 255 ? -1 : static_cast<int32_t>(angle));
  pr.level = z.zone.level;
  EntityWorld* w = &z.w;
  ops.push_back([w, pr] { AddProjectile(*w, pr); });
  return true;
}

bool ProjectileBetween(ZoneIn& z, std::vector<Op>& ops) {
  ByteBuffer& p = z.p;
  const uint32_t b0 = p.ReadUInt8();
  const uint32_t flags = p.ReadUInt8();
  const int32_t tdx = static_cast<int8_t>(p.ReadUInt8());
  const int32_t tdy = static_cast<int8_t>(p.ReadUInt8());
  Projectile pr;
  pr.source = static_cast<int32_t>(U24(p));
  pr.target = static_cast<int32_t>(U24(p));
  const uint32_t graphic = p.ReadUInt16();
  // Bit 1 of the flags selects the finer step of 4 units for the start height; the end height
  // keeps 16.
  pr.startHeight = static_cast<int32_t>(p.ReadUInt8()) * ((flags & 2) ? 4 : 16);
  pr.endHeight = static_cast<int32_t>(p.ReadUInt8()) * 16;
  pr.startCycle = static_cast<int32_t>(p.ReadUInt16());
  pr.endCycle = static_cast<int32_t>(p.ReadUInt16());
  const uint32_t angle = p.ReadUInt8();
  pr.pathValue = static_cast<int32_t>(p.ReadUInt16()) * 4;
  if (p.Failed()) return false;
  if (graphic == 0xFFFF || !ZoneOnMap(z.zone)) return true;
  pr.graphic = static_cast<int32_t>(graphic);
  pr.flag = static_cast<int32_t>(flags & 1);
  // Positions count half tiles of 256 units, so a nibble spans the zone's eight tiles. With zone.x
  // 3200 and nibble 5 this is 6405, or 1639680 units, the centre of tile 3202; even values lie on
  // tile edges. The target offsets are in half tiles too.
  const int32_t sx = z.zone.x * 2 + static_cast<int32_t>((b0 >> 4) & 15);
  const int32_t sy = z.zone.y * 2 + static_cast<int32_t>(b0 & 15);
  pr.sourceX = sx * 256;
  pr.sourceY = sy * 256;
  pr.targetX = (sx + tdx) * 256;
  pr.targetY = (sy + tdy) * 256;
  pr.angle = AngleOf(angle == 255 ? -1 : static_cast<int32_t>(angle));
  pr.level = z.zone.level;
  EntityWorld* w = &z.w;
  ops.push_back([w, pr] { AddProjectile(*w, pr); });
  return true;
}

// Names its own level and position, so it needs no zone and adds the projectile at once without
// queuing an operation.
Status ProjectileAbsolute(EntityWorld& w, ByteBuffer& p) {
  uint8_t b[25];
  // All 25 bytes are taken in order first, so the fields below can be picked out of them in any
  // order and one failure test covers them all.
  for (uint8_t& v : b) v = static_cast<uint8_t>(p.ReadUInt8());
  if (p.Failed()) return PacketStatus::Failed;
  auto minus = [](uint32_t v) { return (v - 128) & 0xFF; };
  auto fromMinus = [](uint32_t v) { return (128 - v) & 0xFF; };
  const uint32_t flags = minus(b[0]);
  Projectile pr;
  pr.flag = static_cast<int32_t>(flags & 1);
  pr.startHeight = static_cast<int32_t>(minus(b[1])) * ((flags & 2) ? 4 : 16);
  // The bytes come as high, low, middle, hence index 4 before 3; the source below is packed the
  // same way.
  pr.target = static_cast<int32_t>((uint32_t{b[2]} << 16) | (uint32_t{b[4]} << 8) | b[3]);
  const uint32_t angle = (0 - uint32_t{b[5]}) & 0xFF;
  const int32_t sx = static_cast<int32_t>((uint32_t{b[6]} << 8) | minus(b[7]));
  pr.endHeight = static_cast<int32_t>(fromMinus(b[8])) * 16;
  pr.pathValue = static_cast<int32_t>((uint32_t{b[9]} << 8) | minus(b[10])) * 4;
  pr.source = static_cast<int32_t>((uint32_t{b[11]} << 16) | (uint32_t{b[13]} << 8) | b[12]);
  // The cast restores the sign: the byte 0x7D gives 3, and 0x83 gives 253, which becomes -3.
  const int32_t tdx = static_cast<int8_t>(fromMinus(b[14]));
  const uint32_t graphic = b[15] | (uint32_t{b[16]} << 8);
  const int32_t level = static_cast<int32_t>(fromMinus(b[17]));
  const int32_t tdy = static_cast<int32_t>(b[18]) - 128;
  pr.startCycle = static_cast<int32_t>((uint32_t{b[19]} << 8) | b[20]);
  const int32_t sy = static_cast<int32_t>(b[21] | (uint32_t{b[22]} << 8));
  pr.endCycle = static_cast<int32_t>((uint32_t{b[23]} << 8) | minus(b[24]));
  // Tested before the level, so a packet without a graphic is accepted whatever level it names.
  if (graphic == 0xFFFF) return PacketStatus::Handled;
  if (level > 3) return PacketStatus::Failed;  // four map levels
  pr.graphic = static_cast<int32_t>(graphic);
  pr.angle = AngleOf(angle == 255 ? -1 : static_cast<int32_t>(angle));
  pr.sourceX = sx * 256;
  pr.sourceY = sy * 256;
  pr.targetX = (sx + tdx) * 256;
  pr.targetY = (sy + tdy) * 256;
  pr.level = level;
  AddProjectile(w, pr);
  return PacketStatus::Handled;
}

// ---- Tile spot effects, sounds, texts ----

bool TileSpotEffectPacket(ZoneIn& z, std::vector<Op>& ops) {
  ByteBuffer& p = z.p;
  const uint32_t position = p.ReadUInt8();
  const uint32_t id = p.ReadUInt16();
  const int32_t height = static_cast<int32_t>(p.ReadUInt16());
  const int32_t delay = static_cast<int32_t>(p.ReadUInt16());
  // The byte counts eighths of a turn: 2 gives pi / 2.
  const float rotation = static_cast<float>(p.ReadUInt8()) * kPi / 4.0f;
  p.ReadUInt8();
  p.ReadUInt8();
  p.ReadUInt8();
  if (p.Failed()) return false;
  if (!ZoneOnMap(z.zone)) return true;
  int32_t x, y;
  TileOf(z.zone, position, x, y);
  EntityWorld* w = &z.w;
  const int32_t level = z.zone.level;
  // The id -1 makes SpawnTileEffect clear the tile's effects instead of placing one.
  const int32_t effect = id == 0xFFFF ? -1 : static_cast<int32_t>(id);
  ops.push_back([=] { SpawnTileEffect(*w, effect, level, x, y, height, rotation, delay, false); });
  return true;
}

// Common reader of both tile sound packets. Tile and bounds are tested when the sound is due to
// play, so a packet read while no map is loaded can still be heard if one is loaded by then.
bool SoundFields(ZoneIn& z, std::vector<Op>& ops, bool withCategory) {
  ByteBuffer& p = z.p;
  const uint32_t position = p.ReadUInt8();
  const int32_t id = static_cast<int32_t>(p.ReadUInt32());
  const uint32_t loopsRange = p.ReadUInt8();
  const int32_t delay = static_cast<int32_t>(p.ReadUInt8());
  const int32_t volume = static_cast<int32_t>(p.ReadUInt8());
  int32_t rate = static_cast<int32_t>(p.ReadUInt16());
  // The byte is read only for the packet that carries it: without withCategory the test stops
  // before the read. A value of 1 selects category 8, all else 6.
  const int32_t category = withCategory && p.ReadUInt8() == 1 ? 8 : 6;
  if (p.Failed()) return false;
  if (!ZoneOnMap(z.zone)) return true;
  // A rate of 0 on the wire stands for 256.
  if (rate == 0) rate = 256;
  int32_t x, y;
  TileOf(z.zone, position, x, y);
  EntityWorld* w = &z.w;
  const int32_t level = z.zone.level;
  ops.push_back([=] {
    const GroundItemPiles& bounds = w->objects.groundItems;
    if (!w->mapLoaded || x < bounds.minX || x > bounds.maxX || y < bounds.minY || y > bounds.maxY) return;
    if (w->host != nullptr) {
      // The low three bits go out as one number, the high four as a distance in tiles of 512
      // units: 0x52 gives 2 and 2560.
      w->host->PlayTileSound(id, static_cast<int32_t>(loopsRange & 7), volume, category,
                             static_cast<int32_t>((loopsRange >> 4) & 15) * 512, x * 512, y * 512, level, rate, delay);
    }
  });
  return true;
}

bool TileSound(ZoneIn& z, std::vector<Op>& ops) { return SoundFields(z, ops, false); }
bool TileSoundCategory(ZoneIn& z, std::vector<Op>& ops) { return SoundFields(z, ops, true); }

bool TileTextPacket(ZoneIn& z, std::vector<Op>& ops) {
  ByteBuffer& p = z.p;
  p.ReadUInt8();
  const uint32_t position = p.ReadUInt8();
  const uint32_t expiry = p.ReadUInt16();
  const uint32_t height = p.ReadUInt8();
  const uint32_t colour = U24(p);
  String text;
  p.ReadGameString(text);
  if (p.Failed()) return false;
  if (!ZoneOnMap(z.zone)) return true;
  int32_t x, y;
  TileOf(z.zone, position, x, y);
  TileText entry;
  entry.text.assign(text.begin(), text.end());
  entry.level = z.zone.level;
  entry.x = static_cast<float>(x * 512);
  entry.y = static_cast<float>(y * 512);
  entry.height = static_cast<float>(height);
  entry.expiry = expiry;
  // Moves the 24-bit colour up and fills the low byte with full opacity: 0x112233 becomes
  // 0x112233FF.
  entry.colour = (colour << 8) | 0xFF;
  EntityWorld* w = &z.w;
  ops.push_back([w, entry] {
    auto& texts = w->objects.tileTexts;
    // The oldest text makes room when the list is full.
    if (texts.size() >= WorldObjects::kMaxTileTexts) texts.erase(texts.begin());
    texts.push_back(entry);
  });
  return true;
}

// Zone sub-opcodes 0-14 and their decoders.
constexpr ZoneParser kZoneParsers[kZonePacketCount] = {
    TileSound,         LocationAdd,           LocationAction,    ProjectileBetween, GroundItemAdd,
    GroundItemRemove,  TileSpotEffectPacket,        GroundItemAddFiltered, ProjectileFromTile, LocationAddCustomised,
    TileTextPacket,    TileSoundCategory,     GroundItemQuantity, LocationRemove,   LocationPrefetch,
};

ZoneIn Input(ProtocolClient& client, ByteBuffer& p) {
  // Copies the world's current zone, the one last named by a base, batch or clear packet.
  return ZoneIn{client.entities, client.entities.zone,
                client.localPlayer ? client.localPlayer->playerIndex : -1, p};
}

// Runs one parser for a packet of its own. The operations run after the parser has succeeded, so a
// packet cut short changes nothing.
Status Single(ProtocolClient& client, ByteBuffer& p, ZoneParser parser) {
  ZoneIn z = Input(client, p);
  std::vector<Op> ops;
  if (!parser(z, ops)) return PacketStatus::Failed;
  for (const Op& op : ops) op();
  return PacketStatus::Handled;
}

// Names the zone for the single packets that follow. The offsets count zones of 8 tiles from the
// map base: b1 = 133 puts y 40 tiles above it, and b2 = 253 puts x 24 tiles above it.
Status ZoneBase(ProtocolClient& client, ByteBuffer& p) {
  const uint32_t level = p.ReadUInt8(), b1 = p.ReadUInt8(), b2 = p.ReadUInt8();
  if (p.Failed()) return PacketStatus::Failed;
  EntityWorld& w = client.entities;
  w.zone.level = static_cast<int32_t>(level);
  w.zone.y = w.mapBaseY + (static_cast<int32_t>(b1) - 128) * 8;
  w.zone.x = w.mapBaseX + static_cast<int8_t>((256 - b2) & 0xFF) * 8;
  return PacketStatus::Handled;
}

Status ZoneBatch(ProtocolClient& client, ByteBuffer& p, int32_t size) {
  const uint32_t b0 = p.ReadUInt8(), b1 = p.ReadUInt8(), b2 = p.ReadUInt8();
  if (p.Failed()) return PacketStatus::Failed;
  EntityWorld& w = client.entities;
  // Kept local until the whole batch has parsed; a malformed batch leaves the world's current zone
  // as it was.
  ZoneContext zone;
  zone.level = static_cast<int32_t>((b0 - 128) & 0xFF);
  zone.x = w.mapBaseX + static_cast<int8_t>(b1) * 8;
  zone.y = w.mapBaseY + static_cast<int8_t>((256 - b2) & 0xFF) * 8;
  ZoneIn z{w, zone, client.localPlayer ? client.localPlayer->playerIndex : -1, p};
  std::vector<Op> ops;
  while (p.Position() < static_cast<uint64_t>(size)) {
    const uint32_t sub = p.ReadUInt8();
    // The lookup must come before the table is indexed with the byte from the packet. An unknown
    // sub-opcode fails the whole batch, as its length is not known and the rest could not be read.
    if (p.Failed() || FindZonePacket(static_cast<int32_t>(sub)) == nullptr) return PacketStatus::Failed;
    if (!kZoneParsers[sub](z, ops)) return PacketStatus::Failed;
  }
  w.zone = zone;
  for (const Op& op : ops) op();
  return PacketStatus::Handled;
}

// The far edges are included: a zone covers zx to zx + 7, eight tiles each way.
bool InBox(int32_t x, int32_t y, int32_t zx, int32_t zy) { return x >= zx && x <= zx + 7 && y >= zy && y <= zy + 7; }

// Empties one zone and also makes it the current zone, so single packets after it refer to the
// same place. Ground items, applied and pending location changes and spot effects go in turn, and
// the host is told last, when all of it is gone.
Status ZoneClear(ProtocolClient& client, ByteBuffer& p) {
  const uint32_t b0 = p.ReadUInt8(), b1 = p.ReadUInt8(), b2 = p.ReadUInt8();
  if (p.Failed()) return PacketStatus::Failed;
  EntityWorld& w = client.entities;
  ZoneContext& zone = w.zone;
  zone.x = w.mapBaseX + static_cast<int8_t>(b0) * 8;
  zone.y = w.mapBaseY + (static_cast<int32_t>(b1) - 128) * 8;
  zone.level = static_cast<int32_t>((0 - b2) & 0xFF);
  auto& piles = w.objects.groundItems.piles;
  for (auto it = piles.begin(); it != piles.end();) {
    const bool inside = it->first.level == zone.level && InBox(it->first.x, it->first.y, zone.x, zone.y);
    // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
    it = inside ? piles.erase(it) : std::next(it);
  }
  LocationChangeList& list = w.objects.locations;
  for (auto it = list.applied.begin(); it != list.applied.end();) {
    // A reference to the shared record, so its position is compared before the record is blanked
    // for its other holders.
    const SpawnedLocation& r = *it->second;
    if (r.level == zone.level && InBox(r.x, r.y, zone.x, zone.y)) {
      *it->second = SpawnedLocation{};
      it = list.applied.erase(it);
    } else {
      ++it;
    }
  }
  list.pending.erase(std::remove_if(list.pending.begin(), list.pending.end(),
                                    [&](const SharedRef<SpawnedLocation>& r) {
                                      return r->level == zone.level && InBox(r->x, r->y, zone.x, zone.y);
                                    }),
                     list.pending.end());
  // Applied changes outside the map area are dropped on this occasion too, for any zone. Apply
  // keeps outside changes in the same two area states, 6 and 7.
  if (list.areaState != 6 && list.areaState != 7) {
    for (auto it = list.applied.begin(); it != list.applied.end();) {
      const SpawnedLocation& r = *it->second;
      const bool inside = r.x >= list.minX && r.x <= list.maxX && r.y >= list.minY && r.y <= list.maxY;
      if (inside) {
        ++it;
      } else {
        *it->second = SpawnedLocation{};
        it = list.applied.erase(it);
      }
    }
  }
  // Transient objects placed in the zone: the tile spot effects.
  const int32_t x0 = zone.x * 512, y0 = zone.y * 512;
  auto& effects = w.objects.spotEffects;
  effects.erase(std::remove_if(effects.begin(), effects.end(),
                               [&](const TileSpotEffect& e) {
                                 return e.level == zone.level && e.x >= x0 && e.x <= x0 + 4096 && e.z >= y0 &&
                                        e.z <= y0 + 4096;
                               }),
                effects.end());
  RemoveTimedSpotEffectsInZone(w, zone.level, x0, y0, x0 + 4096, y0 + 4096);
  if (w.host != nullptr) w.host->ZoneCleared(zone.level, zone.x, zone.y);
  return PacketStatus::Handled;
}

}  // namespace

// Packs what identifies a place: y in bits 0 to 13, x in 14 to 27, level in 28 and 29, the layer
// from bit 30, and bit 32 for a record that is not Extended. Level 1, x 2, y 3, layer 0, not
// Extended gives 0x110008003. Records with equal keys replace each other, whatever their id or
// rotation.
uint64_t LocationSlotKey(const SpawnedLocation& r) {
  const uint64_t shapeBit = r.Extended() ? 0 : (uint64_t{1} << 32);
  return (static_cast<uint64_t>(static_cast<uint32_t>(r.y)) & 0x3FFF) |
         ((static_cast<uint64_t>(static_cast<uint32_t>(r.x)) & 0x3FFF) << 14) |
         ((static_cast<uint64_t>(static_cast<uint32_t>(r.level) << 28)) & 0x30000000) |
         (static_cast<uint64_t>(r.Layer()) << 30) | shapeBit;
}

// Queues a change for the next Apply. A customised addition (action 4) takes the place of a plain
// one (action 2) still waiting in the same slot; other changes are just appended, and Apply
// settles which wins.
void LocationChangeList::Add(SharedRef<SpawnedLocation> record) {
  if (record->action == 4) {
    const uint64_t key = LocationSlotKey(*record);
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [&](const SharedRef<SpawnedLocation>& p) {
                                   return p->action == 2 && LocationSlotKey(*p) == key;
                                 }),
                  pending.end());
  }
  pending.push_back(std::move(record));
}

// Moves the pending changes into applied in arrival order, so the last of several for one slot
// remains. An addition followed by a removal thus ends as the removal. The pending list is empty
// afterwards, since changes outside the area are dropped and not kept for later.
void LocationChangeList::Apply() {
  std::vector<SharedRef<SpawnedLocation>> waiting;
  for (auto& record : pending) {
    const bool inside = record->x >= minX && record->x <= maxX && record->y >= minY && record->y <= maxY;
    if (!inside && areaState != 6 && areaState != 7) continue;  // outside the map area: dropped
    // The place's entry takes the newest change; a removal stands in it too,
    // so that the map's own location there stays removed.
    applied[LocationSlotKey(*record)] = record;
  }
  pending = std::move(waiting);
}

void SpawnTileEffect(EntityWorld& w, int32_t id, int32_t level, int32_t tileX, int32_t tileZ, int32_t height,
                     float rotation, int32_t delay, bool record) {
  // The tile's centre. Clearing compares these exact values, so placing and clearing must compute
  // them alike.
  const int32_t cx = tileX * 512 + 256, cz = tileZ * 512 + 256;
  auto& effects = w.objects.spotEffects;
  // Clears by x and z alone: effects on the tile go at all levels. This comes before the test for
  // a loaded map, so clearing works without one, and the counter moves only if something was
  // removed.
  if (id == -1) {
    const size_t before = effects.size();
    effects.erase(std::remove_if(effects.begin(), effects.end(),
                                 [&](const TileSpotEffect& e) { return e.x == cx && e.z == cz; }),
                  effects.end());
    const size_t objects = RemoveTimedSpotEffects(w, cx, cz);
    if (effects.size() != before || objects != 0) ++w.objects.tileEffectsCleared;
    return;
  }
  if (!w.mapLoaded) return;
  float ground = 0.0f;
  if (w.scene) {
    int32_t groundLevel = level;
    const int32_t flags = w.scene->GetTileFlags(level, tileX, tileZ);
    // Bit 1 of the tile's flags takes the ground height from the level above. The test for level 3
    // keeps the lookup within the four levels; the effect itself keeps its own level.
    if (level < 3 && flags != -1 && (flags & 2)) ++groundLevel;
    if (w.scene->GetGroundHeight(ground, groundLevel, static_cast<float>(cx), static_cast<float>(cz)) !=
        SceneStatus::Done) {
      ground = 0.0f;
    }
  }
  // The ground height is cut to a whole number before the packet's height is added. The timed
  // object below gets the same position, which is what lets a later clear find both.
  effects.push_back(TileSpotEffect{id, cx, static_cast<int32_t>(ground) + height, cz, rotation, level, delay});
  ++w.objects.tileEffectsPlaced;
  SpawnTimedSpotEffect(w, SpotEffectPlacement{cx, static_cast<int32_t>(ground) + height, cz, rotation, level}, id,
                       delay, record);
  if (record && w.objects.spotHistory < WorldObjects::kSpotHistory) ++w.objects.spotHistory;
}

// Splits the shape byte and, when its bit 7 is set, reads the transform block that follows.
// Without that bit nothing is read and the transform keeps the values it came with. The flag byte
// decides which 16-bit fields are present, so their order here is the order on the wire.
bool DecodePlacementTransform(PlacementTransform& t, uint8_t b, ByteBuffer& in) {
  t.shape = static_cast<uint8_t>((b >> 2) & 31);
  t.rotation = static_cast<uint8_t>(b & 3);
  if (!(b & 0x80)) return true;
  const uint32_t f = in.ReadUInt8();
  auto s16 = [&in] { return static_cast<float>(static_cast<int16_t>(in.ReadUInt16())); };
  t.orientation[0] = 0;
  t.orientation[1] = 0;
  t.orientation[2] = 0;
  t.orientation[3] = 1;
  if (f & 1) {
    // The components are signed fractions of 32768, so 16384 is 0.5. The first and third change
    // sign, as does the second of the translation below.
    const float q0 = s16(), q1 = s16(), q2 = s16(), q3 = s16();
    t.orientation[0] = -q0 / 32768.0f;
    t.orientation[1] = q1 / 32768.0f;
    t.orientation[2] = -q2 / 32768.0f;
    t.orientation[3] = q3 / 32768.0f;
  }
  t.translation[0] = (f & 2) ? s16() : 0.0f;
  t.translation[1] = (f & 4) ? -s16() : 0.0f;
  t.translation[2] = (f & 8) ? s16() : 0.0f;
  t.translation[3] = 0;
  // Bit 4 gives one scale for all three axes and rules out the separate ones, whose bits are then
  // ignored and take no bytes. The unit is 128: a value of 192 scales by 1.5.
  if (f & 0x10) {
    const float s = s16() / 128.0f;
    t.scale[0] = t.scale[1] = t.scale[2] = s;
  } else {
    t.scale[0] = (f & 0x20) ? s16() / 128.0f : 1.0f;
    t.scale[1] = (f & 0x40) ? s16() / 128.0f : 1.0f;
    t.scale[2] = (f & 0x80) ? s16() / 128.0f : 1.0f;
  }
  t.scale[3] = 0;
  return !in.Failed();
}

// Connects the opcodes to their decoders. The handlers keep a pointer to the client, so it must
// live as long as they can be called.
void RegisterZonePackets(PacketDecoderSet& set, ProtocolClient& client) {
  ProtocolClient* c = &client;
  set.SetHandler(28, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> Status { return ZoneBase(*c, p); });
  set.SetHandler(106, [c](ByteBuffer& p, int32_t size, IsaacRandom*) -> Status { return ZoneBatch(*c, p, size); });
  set.SetHandler(68, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> Status { return ZoneClear(*c, p); });
  set.SetHandler(54, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> Status {
    return ProjectileAbsolute(c->entities, p);
  });
  set.SetHandler(64, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> Status {
    return Single(*c, p, LocationActionAbsolute);
  });
  struct Single_ {
    int32_t opcode;
    ZoneParser parser;
  };
  static constexpr Single_ kSingles[] = {
      {15, TileSound},         {62, LocationAdd},           {6, LocationAction},    {143, ProjectileBetween},
      {12, GroundItemAdd},     {11, GroundItemRemove},      {114, TileSpotEffectPacket},  {63, GroundItemAddFiltered},
      {17, ProjectileFromTile}, {29, LocationAddCustomised}, {130, TileTextPacket}, {93, GroundItemQuantity},
      {124, LocationRemove},   {169, LocationPrefetch},
  };
  for (const Single_& s : kSingles) {
    // Copied out so that the handler holds the function pointer itself and not a reference to the
    // loop variable.
    const ZoneParser parser = s.parser;
    set.SetHandler(s.opcode, [c, parser](ByteBuffer& p, int32_t, IsaacRandom*) -> Status {
      return Single(*c, p, parser);
    });
  }
}

}  // namespace hlx
