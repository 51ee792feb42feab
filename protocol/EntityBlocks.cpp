/*
 * Decodes the update blocks of NPCs and players into operations that change an Actor later. The
 * two block readers test mask bits in wire order, and each section reads its fields completely and
 * queues a lambda with the decoded values. The lambdas call the appliers below, which decide by
 * priority and restart rules whether a new animation or effect replaces the running one.
 * Definitions may be null throughout; most sections then fall back to defaults, but those whose
 * length depends on a definition fail. A false return means the block could not be read, although
 * operations may already be queued.
 */
#include "protocol/EntityBlocks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/image/NoiseTable.h"
#include "core/text/String.h"
#include "protocol/ChatHistory.h"
#include "protocol/LocalPlayer.h"
#include "protocol/ProtocolHost.h"

namespace hlx {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int32_t kMaxVariables = 255;
// Last serial given out for each customisation kind, shared by all actors. Plain integers without
// a lock, so blocks must be decoded on one thread at a time.
int32_t gCustomisationSerial[2] = {0, 0};

// The codes of a spot-effect sub-block: id u16, u32, byte.
struct SpotCodes {
  int slot, id, value, byte;
};

// The value word packs two fields: 0x00640005 gives delay 5 and height 100 * 4 = 400. A short read
// is not reported here, since the result is true regardless; the block reader's closing Failed
// test has to catch it.
bool ReadSpotEffect(FieldTransformReader& in, const BlockContext& c, const SpotCodes& codes, std::vector<ActorOp>& ops) {
  const uint32_t id = in.U16(codes.id);
  const uint32_t value = in.U32(codes.value);
  const uint32_t b = in.U8(codes.byte);
  ActorSpotEffect effect;
  effect.id = id == 0xFFFF ? -1 : static_cast<int32_t>(id);
  effect.delay = static_cast<int32_t>(value & 0xFFFF);
  // The cast to int16_t comes before the multiplication so that a high half such as 0xFFFF becomes
  // -1 and then -4, not 262140.
  effect.height = static_cast<int16_t>(value >> 16) * 4;
  // The low three bits count eighths of a turn: a byte of 0x82 gives 2 * pi / 4, a quarter turn,
  // with the flag set by its top bit.
  effect.rotation = static_cast<float>(b & 7) * kPi / 4.0f;
  effect.flag = (b & 0x80) != 0;
  effect.tick = c.tick;
  effect.generation = c.generation;
  const int slot = codes.slot;
  EntityDefinitionLookup* definitions = c.world.definitions;
  ops.push_back([slot, effect, definitions](Actor& a) { StartSpotEffect(a, slot, effect, definitions); });
  return true;
}

// The definitions a hit display reads when the client has none: every
// mark shows with the default duration and no bar is known.
class NoHitDefinitions final : public HitDisplayDefinitions {
 public:
  bool HitMark(int32_t, int32_t&, int32_t&) override { return false; }
  bool Bar(int32_t, HitBarDefinition&) override { return false; }
};

// One bar update. When remove is set only bar.id carries meaning, as the reader fills no other
// field.
struct BarOp {
  bool remove = false;
  ActorBar bar;
};

// The marks and bar updates of one block on the actor's hit display, made
// with the entity settings on the first of them.
void ShowHitsAndBars(Actor& a, EntityDefinitionLookup* definitions, int32_t now, const std::vector<ActorMark>& marks,
                     const std::vector<BarOp>& bars) {
  NoHitDefinitions none;
  HitDisplayDefinitions& defs = definitions != nullptr ? static_cast<HitDisplayDefinitions&>(*definitions) : none;
  // The display is made once per actor, so the slot and bar limits read here stay in force for
  // later blocks.
  if (!a.hitDisplay) {
    // The settings record's defaults when the client has no definitions.
    int32_t slots = 4, barCount = 4, barLimit = 4;
    if (definitions != nullptr) definitions->HitDisplaySettings(slots, barCount, barLimit);
    a.hitDisplay = std::make_unique<EntityHitDisplay>(slots, barCount, barLimit);
  }
  EntityHitDisplay& display = *a.hitDisplay;
  for (const ActorMark& m : marks) {
    display.AddHitMark(defs, m.kind, m.amount, m.secondKind, m.secondAmount, now, m.delay);
  }
  for (const BarOp& op : bars) {
    if (op.remove) {
      display.RemoveBarType(op.bar.id);
    } else {
      display.SetBar(defs, op.bar.id, static_cast<uint32_t>(op.bar.start), op.bar.first, op.bar.second,
                     op.bar.duration);
    }
  }
}

// Transform codes of the fields that go through U8; the smart values in the section take none. NPC
// and player blocks share the layout and differ only in these codes.
struct MarkCodes {
  int markCount, amount7ffe, barCount, first, second;
};

// Marks come first, then bars, each list behind its own count. Both loops also stop on a failed
// read, so a large count in a truncated block does not keep adding empty entries. Nothing is
// queued unless both lists were read whole.
bool ReadMarks(FieldTransformReader& in, const BlockContext& c, const MarkCodes& codes, std::vector<ActorOp>& ops) {
  const uint32_t markCount = in.U8(codes.markCount);
  std::vector<ActorMark> marks;
  for (uint32_t i = 0; i < markCount && !in.Failed(); ++i) {
    ActorMark m;
    const int32_t k = in.Smart();
    // The first smart value is either a mark kind or one of two escapes. 0x7FFF announces a double
    // mark with two kind and amount pairs, and 0x7FFE a mark without a kind whose amount is a
    // single byte. Otherwise 3, 12, 0 reads as kind 3, amount 12, delay 0.
    if (k == 0x7FFF) {
      m.kind = in.Smart();
      m.amount = in.Smart();
      m.secondKind = in.Smart();
      m.secondAmount = in.Smart();
    } else if (k == 0x7FFE) {
      m.kind = -1;
      m.amount = static_cast<int32_t>(in.U8(codes.amount7ffe));
    } else {
      m.kind = k;
      m.amount = in.Smart();
    }
    m.delay = in.Smart();
    m.tick = c.tick;
    marks.push_back(m);
  }
  const uint32_t barCount = in.U8(codes.barCount);
  std::vector<BarOp> bars;
  for (uint32_t i = 0; i < barCount && !in.Failed(); ++i) {
    BarOp op{};
    op.bar.id = in.Smart();
    const int32_t d = in.Smart();
    // A duration of 0x7FFF removes the bar and ends the entry: no start or fill values follow it,
    // so reading them here would shift everything after.
    if (d == 0x7FFF) {
      op.remove = true;
    } else {
      const int32_t start = in.Smart();
      const int32_t first = static_cast<int32_t>(in.U8(codes.first));
      // The second fill value is sent only for a bar that changes over time. With duration 0 the
      // byte is absent and the bar keeps its first value.
      const int32_t second = d != 0 ? static_cast<int32_t>(in.U8(codes.second)) : first;
      // Start is sent relative to the tick of the block and stored as an absolute tick.
      op.bar.start = c.tick + start;
      op.bar.first = first;
      op.bar.second = second;
      op.bar.duration = d;
    }
    bars.push_back(op);
  }
  if (in.Failed()) return false;
  EntityDefinitionLookup* definitions = c.world.definitions;
  const int32_t now = c.tick;
  ops.push_back([marks = std::move(marks), bars = std::move(bars), definitions, now](Actor& a) {
    if (marks.empty() && bars.empty()) return;
    ShowHitsAndBars(a, definitions, now, marks, bars);
  });
  return true;
}

// Reads a list of typed variables keyed by a 16-bit number. With reset the actor's map is emptied
// before the entries go in; without it they are merged over what is there. In either case a key
// sent twice ends with its last value.
bool ReadVariables(FieldTransformReader& in, bool reset, int typeCode, std::vector<ActorOp>& ops) {
  // The leading 16-bit field is not used, but it must be consumed for the count to be read from
  // the right place.
  in.Raw16();
  const uint32_t count = in.Raw8();
  std::vector<std::pair<int32_t, ActorVariable>> entries;
  for (uint32_t i = 0; i < count && !in.Failed(); ++i) {
    ActorVariable v;
    v.type = static_cast<int32_t>(in.U8(typeCode));
    const int32_t key = static_cast<int32_t>(in.Raw16());
    switch (v.type) {
      case 0: v.integer = static_cast<int32_t>(in.Raw32()); break;
      case 1: {
        // The high word arrives first and needs its own statement to fix the order of the two
        // reads. Words 1 and 2 give (1 << 32) | 2 = 4294967298.
        const uint64_t high = in.Raw32();
        v.integer = static_cast<int64_t>((high << 32) | in.Raw32());
        break;
      }
      case 2: v.text = in.Text(); break;
      case 3:
        v.coordByte = static_cast<uint8_t>(in.Raw8());
        // The coordinates are signed integers on the wire and are converted by value; their bits
        // are not a float pattern.
        for (float& f : v.coord) f = static_cast<float>(static_cast<int32_t>(in.Raw32()));
        break;
      default: return false;  // the rest of the packet cannot be framed
    }
    entries.emplace_back(key, std::move(v));
  }
  if (in.Failed() || entries.size() > static_cast<size_t>(kMaxVariables)) return false;
  ops.push_back([reset, entries = std::move(entries)](Actor& a) {
    if (reset) a.updates.variables.clear();
    for (const auto& [key, value] : entries) a.updates.variables[key] = value;
  });
  return true;
}

// Splits a 24-bit field into a kind in the top byte and an id in the low 16 bits: 0x010123 is kind
// 1, id 291. Kind 255 clears the target. Other kinds queue nothing and leave the current target as
// it was.
bool ReadTarget(FieldTransformReader& in, int code, std::vector<ActorOp>& ops) {
  const uint32_t v = in.U24(code);
  const uint32_t kind = v >> 16;
  const int32_t id = static_cast<int32_t>(v & 0xFFFF);
  if (kind == 1 || kind == 2) {
    ops.push_back([id, kind](Actor& a) { a.SetTarget(id, kind); });
  } else if (kind == 255) {
    ops.push_back([](Actor& a) { a.SetTarget(-1, 255); });
  }
  return true;
}

// Turns a 14-bit heading, 16384 steps to the full circle, into radians above -pi and up to pi.
// 8192 stays positive and gives pi; 12288 becomes -4096 and gives -pi / 2. Higher bits are
// ignored.
float HeadingAngle(uint32_t value) {
  int32_t h = static_cast<int32_t>(value & 0x3FFF);
  if (h > 8192) h -= 16384;
  return static_cast<float>(h) * 2.0f * kPi / 16384.0f;
}

// The codes are in wire order: six signed bytes, the two delays, then the heading. The sixth byte
// is passed after the angle, so the argument order of SetExactMove differs from the reading order.
bool ReadForced(FieldTransformReader& in, const BlockContext& c, const int codes[9], std::vector<ActorOp>& ops) {
  int32_t b[6];
  for (int i = 0; i < 6; ++i) b[i] = in.S8(codes[i]);
  const int32_t startDelay = static_cast<int32_t>(in.U16(codes[6]));
  const int32_t endDelay = static_cast<int32_t>(in.U16(codes[7]));
  const float angle = HeadingAngle(in.U16(codes[8]));
  const int32_t tick = c.tick;
  ops.push_back([=](Actor& a) { a.SetExactMove(b[0], b[1], b[2], b[3], b[4], angle, b[5], startDelay, endDelay, tick); });
  return true;
}

bool ReadTint(FieldTransformReader& in, const BlockContext& c, const int codes[6], std::vector<ActorOp>& ops) {
  const int32_t hue = static_cast<int32_t>(in.U8(codes[0]));
  const int32_t saturation = in.S8(codes[1]);
  const int32_t lightness = in.S8(codes[2]);
  const int32_t strength = static_cast<int32_t>(in.U8(codes[3]));
  const int32_t start = static_cast<int32_t>(in.U16(codes[4]));
  const int32_t end = static_cast<int32_t>(in.U16(codes[5]));
  // Packs the three parts into a 16-bit index for NoiseTable, which supplies the RGB value when
  // the operation runs.
  const int32_t colour = ((hue << 10) | (saturation << 7) | lightness) & 0xFFFF;
  const int32_t tick = c.tick;
  ops.push_back([=](Actor& a) {
    // The actor's own timed tint: its frame step shows it on the model
    // between the two ticks.
    const uint32_t rgb = NoiseTable::Get(colour);
    a.tint[0] = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f;
    a.tint[1] = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f;
    a.tint[2] = static_cast<float>(rgb & 0xFF) / 255.0f;
    // Strength is scaled by 128, unlike the colour channels with their 255, so 64 gives 0.5 and
    // 128 gives 1.
    a.tint[3] = static_cast<float>(strength) / 128.0f;
    // Both ends count from the tick at which the block was decoded, not from the moment the
    // operation runs.
    a.tintStartCycle = tick + start;
    a.tintEndCycle = tick + end;
  });
  return true;
}

bool ReadAnimation(FieldTransformReader& in, const BlockContext& c, int delayCode, std::vector<ActorOp>& ops) {
  int32_t ids[4];
  for (int32_t& id : ids) id = in.Smart32();
  const int32_t delay = static_cast<int32_t>(in.U8(delayCode));
  EntityDefinitionLookup* definitions = c.world.definitions;
  const int32_t tick = c.tick, generation = c.generation;
  ops.push_back([=](Actor& a) { PlayAnimation(a, ids, delay, tick, generation, definitions); });
  return true;
}

// Reads a replacement of an NPC's models and colours; kind 0 or 1 selects the transform codes, the
// serial counter and the actor's record. Bit 1 of the flags drops the record and ends the section.
// Otherwise bits 2, 4 and 8 announce models, recolours and retextures, and the new record replaces
// the old one whole, so a part not sent is empty rather than inherited.
bool ReadCustomisation(FieldTransformReader& in, int kind, int32_t definitionId, EntityDefinitionLookup* definitions,
                       std::vector<ActorOp>& ops) {
  const int flagsCode = kind == 0 ? 3 : 0;
  const uint32_t f = in.U8(flagsCode);
  if (f & 1) {
    ops.push_back([kind](Actor& a) {
      a.updates.customisations[kind].reset();
      a.updates.modelRefreshes++;
      a.ReleaseModels();
    });
    return !in.Failed();
  }
  auto record = std::make_shared<ActorModelCustomisation>();
  record->kind = kind;
  if (f & 2) {
    const uint32_t count = in.U8(kind == 0 ? 1 : 3);
    for (uint32_t i = 0; i < count && !in.Failed(); ++i) {
      const int32_t id = in.Smart32();
      record->models.push_back(id);
      // Kind 0 sends bare model ids, so its per-model lists stay empty. For kind 1 the lists below
      // run parallel to models.
      if (kind == 0) continue;
      uint32_t value = 0;
      std::array<float, 3> position{0, 0, 0}, second{0, 0, 0};
      std::vector<int16_t> listA, listB;
      // A model id of -1 sends none of the extras, even when the flags announce them. Default
      // values are still appended below, so that the same index means the same model in every
      // list.
      if (id != -1) {
        if (f & 0x10) {
          value = in.Raw32();
          for (float& p : position) p = static_cast<float>(in.S16(0));
          for (float& p : second) p = static_cast<float>(in.S16(1));
          second[1] = -second[1];
        }
        if (f & 0x20) {
          const uint32_t n = in.U8(3);
          for (uint32_t j = 0; j < n && !in.Failed(); ++j) listA.push_back(static_cast<int16_t>(in.S16(3)));
        }
        if (f & 0x40) {
          const uint32_t n = in.U8(1);
          for (uint32_t j = 0; j < n && !in.Failed(); ++j) listB.push_back(static_cast<int16_t>(in.S16(3)));
        }
      }
      record->modelValues.push_back(value);
      record->positions.push_back(position);
      record->secondTriples.push_back(second);
      record->listsA.push_back(std::move(listA));
      record->listsB.push_back(std::move(listB));
    }
  }
  // The recolour and retexture counts are the NPC definition's: without it
  // the lists (and so the rest of the packet) cannot be read.
  if (f & 4) {
    const int32_t n = definitions != nullptr ? definitions->NpcRecolourCount(definitionId) : -1;
    // A negative count means the definition could not supply one. Zero is valid and reads nothing.
    if (n < 0) return false;
    for (int32_t i = 0; i < n && !in.Failed(); ++i) record->recolours.push_back(static_cast<uint16_t>(in.U16(0)));
  }
  if (f & 8) {
    const int32_t n = definitions != nullptr ? definitions->NpcRetextureCount(definitionId) : -1;
    if (n < 0) return false;
    const int code = kind == 0 ? 0 : 3;
    for (int32_t i = 0; i < n && !in.Failed(); ++i) record->retextures.push_back(static_cast<uint16_t>(in.U16(code)));
  }
  if (in.Failed()) return false;
  // The serial is taken only once the record is complete, so a failed read uses none up. It starts
  // at 1 and tells a new record from earlier ones of its kind.
  record->serial = ++gCustomisationSerial[kind];
  ops.push_back([kind, record](Actor& a) {
    a.updates.customisations[kind] = record;
    a.updates.modelRefreshes++;
    a.ReleaseModels();
  });
  return true;
}

// Each set bit of the flags byte brings an id and a value for that entry; clear bits leave both at
// -1. Flags of 0x05 therefore send two pairs, for entries 0 and 2. The queued operation casts to
// NpcActor without a check, so it may run only on an NPC.
bool ReadOverrideSlots(FieldTransformReader& in, std::vector<ActorOp>& ops) {
  const uint32_t flags = in.U8(3);
  int32_t ids[8], values[8];
  for (int i = 0; i < 8; ++i) {
    ids[i] = -1;
    values[i] = -1;
    if (flags & (1u << i)) {
      ids[i] = in.Smart32();
      values[i] = in.SmartMinus1();
    }
  }
  if (in.Failed()) return false;
  ops.push_back([=](Actor& a) {
    auto& npc = static_cast<NpcActor&>(a);
    // Must be tested before OpenHeadIconOverride, which hands out the record that this flag says
    // was not there yet.
    const bool fresh = !npc.updates.hasOverride;
    HeadIconOverride& record = npc.OpenHeadIconOverride();
    if (fresh && npc.updates.overrideFromNothing) {
      // A bare record just holds the server's lists.
      std::copy(ids, ids + 8, record.first.begin());
      std::copy(values, values + 8, record.second.begin());
    } else if (record.changed) {
      // Fills only the entries that are still -1, so those already set in a changed record survive
      // this one update. Clearing the mark afterwards makes the next update overwrite all entries,
      // including with -1.
      for (size_t i = 0; i < HeadIconOverride::kEntries; ++i) {
        if (record.first[i] == -1) {
          record.first[i] = ids[i];
          record.second[i] = values[i];
        }
      }
      record.changed = false;
    } else {
      std::copy(ids, ids + 8, record.first.begin());
      std::copy(values, values + 8, record.second.begin());
    }
    npc.updates.modelRefreshes++;
    a.ReleaseModels();
  });
  return true;
}

}  // namespace

// Reads one NPC block. The sections follow the wire order, which is not the order of the mask
// bits, and nothing in the data separates them: moving a section, changing a code or skipping a
// field misreads everything after it. Several queued operations cast to NpcActor, so the list must
// be applied to an NPC.
bool ReadNpcBlock(FieldTransformReader& in, const BlockContext& c, int32_t definitionId, std::vector<ActorOp>& ops) {
  // The mask grows by a byte at a time, each announced by a bit in the part already read. Bytes
  // 0x20, 0x10 give 0x1020: the second byte was announced by 0x20 and selects the 0x1000 section.
  // These tests therefore have to stay in this order.
  uint32_t mask = in.Raw8();
  if (mask & 0x20) mask += in.Raw8() << 8;
  if (mask & 0x800) mask += in.Raw8() << 16;
  if (mask & 0x40000) mask += in.Raw8() << 24;
  if (in.Failed()) return false;

  if (mask & 0x4000) {
    const uint32_t id = in.U16(3);
    ops.push_back([id](Actor& a) { a.updates.animationSetOverride = id == 0xFFFF ? -1 : static_cast<int32_t>(id); });
  }
  if (mask & 0x80000) {
    const uint32_t id = in.U16(3);
    ops.push_back([id](Actor& a) { a.updates.valueV1 = id == 0xFFFF ? -1 : static_cast<int32_t>(id); });
  }
  if (mask & 0x10000) {
    const uint32_t count = in.Raw8();
    for (uint32_t i = 0; i < count && !in.Failed(); ++i) {
      const uint32_t slot = in.U8(3);
      const uint32_t a32 = in.U32(0);
      const uint32_t b24 = in.U24(1);
      // The slot indexes fixed arrays inside the operation, so it is checked here, before anything
      // is queued for it.
      if (slot >= 6) return false;  // six slot pairs only
      ops.push_back([=](Actor& a) {
        a.updates.slotPairA[slot] = static_cast<int32_t>(a32);
        a.updates.slotPairB[slot] = static_cast<int32_t>(b24);
      });
    }
  }
  if (mask & 0x80) {
    const int32_t pa = static_cast<int32_t>(in.U16(0));
    const int32_t pb = static_cast<int32_t>(in.U16(3));
    ops.push_back([pa, pb](Actor& a) {
      // The coordinates are sent doubled plus one: 7 becomes 3, and 0 becomes -1.
      a.updates.facePoint[0] = (pa - 1) >> 1;
      a.updates.facePoint[1] = 0;
      a.updates.facePoint[2] = (pb - 1) >> 1;
      a.updates.hasFacePoint = true;
    });
  }
  if ((mask & 0x200000) && !ReadCustomisation(in, 0, definitionId, c.world.definitions, ops)) return false;
  if (mask & 0x2000) ReadSpotEffect(in, c, {1, 2, 3, 0}, ops);
  // This section has no effect on the actor; its five bytes are read only to keep the following
  // sections aligned.
  if (mask & 0x8000) {
    in.U8(3);
    in.U8(1);
    in.U16(3);
  }
  if (mask & 0x40) ReadAnimation(in, c, 2, ops);
  if ((mask & 0x1000) && !ReadCustomisation(in, 1, definitionId, c.world.definitions, ops)) return false;
  if (mask & 0x8) {
    std::string text = in.Text();
    ops.push_back([text](Actor& a) {
      a.updates.overheadText = text;
      // The counter rises even when the text is the same as before, which lets a repeated line be
      // noticed.
      a.updates.sayCount++;
    });
  }
  if (mask & 0x10000000) {
    const bool f1 = in.U8(1) == 1;
    ops.push_back([f1](Actor& a) { a.updates.flagF1 = f1; });
  }
  if (mask & 0x10) {
    const int32_t id = in.Smart32();
    if (id < -1 || id > 0x7FFF) return false;  // definition ids are 15-bit
    definitionId = id;
    ops.push_back([id](Actor& a) {
      auto& npc = static_cast<NpcActor&>(a);
      npc.SetDefinitionId(id);
      // An override section comes later in the block, so after a definition change in the same
      // block it finds no override and starts a fresh record.
      a.updates.hasOverride = false;  // a new definition discards the override slots
    });
  }
  if (mask & 0x2000000) ReadSpotEffect(in, c, {2, 1, 1, 2}, ops);
  if (mask & 0x20000) {
    std::string name = in.Text();
    ops.push_back([name](Actor& a) {
      a.updates.displayName = name;
      // An empty name clears displayName but keeps the actor's previous name.
      if (!name.empty()) a.name = name;
    });
  }
  if (mask & 0x4000000) ReadSpotEffect(in, c, {4, 0, 0, 3}, ops);
  if (mask & 0x1) ReadSpotEffect(in, c, {0, 0, 1, 0}, ops);
  if ((mask & 0x4) && !ReadMarks(in, c, {1, 1, 1, 1, 2}, ops)) return false;
  if (mask & 0x100) {
    in.U8(3);
    in.U16(0);
    in.U16(1);
    in.U16(2);
  }
  if ((mask & 0x800000) && !ReadOverrideSlots(in, ops)) return false;
  if ((mask & 0x400000) && !ReadVariables(in, true, 1, ops)) return false;
  if (mask & 0x2) ReadTarget(in, 3, ops);
  if (mask & 0x8000000) ReadSpotEffect(in, c, {3, 2, 3, 2}, ops);
  if (mask & 0x200) {
    const int codes[9] = {2, 0, 1, 2, 1, 2, 0, 2, 3};
    ReadForced(in, c, codes, ops);
  }
  if (mask & 0x20000000) {
    const int32_t v2 = static_cast<int32_t>(in.U8(0));
    ops.push_back([v2](Actor& a) { a.updates.valueV2 = v2; });
  }
  if ((mask & 0x100000) && !ReadVariables(in, false, 3, ops)) return false;
  if (mask & 0x1000000) {
    const int codes[6] = {2, 0, 0, 3, 1, 2};
    ReadTint(in, c, codes, ops);
  }
  return !in.Failed();
}

// Reads one player block by the same scheme as the NPC one, with its own bits, codes and order.
// The context must outlive the queued operations, because the appearance operation keeps a pointer
// to it.
bool ReadPlayerBlock(FieldTransformReader& in, const BlockContext& c, int32_t index, std::vector<ActorOp>& ops) {
  uint32_t mask = in.Raw8();
  if (mask & 0x02) mask += in.Raw8() << 8;
  if (mask & 0x200) mask += in.Raw8() << 16;
  if (in.Failed()) return false;
  EntityWorld& world = c.world;

  if (mask & 0x400000) {
    std::string text = in.Text();
    const uint32_t flags = in.U8(0);
    ChatHistory* chat = c.chat;
    ops.push_back([text, flags, chat](Actor& a) {
      // Only bit 1 of the flags sends the text to the chat; the overhead text is set regardless.
      // The actor's name is read when the operation runs, not when the block is decoded.
      if ((flags & 1) && chat != nullptr) {
        const std::string titled = TitledName(a.name, a.updates.look.nameFormat);
        String name(a.name.data(), a.name.size());
        String titledName(titled.data(), titled.size());
        String body(text.data(), text.size());
        chat->AddPlainMessage(2, static_cast<int32_t>(flags), titledName, name, name, body, nullptr);
      }
      a.updates.overheadText = text;
      a.updates.sayCount++;
    });
  }
  if (mask & 0x10000) ReadSpotEffect(in, c, {4, 1, 0, 3}, ops);
  if (mask & 0x8000) ReadSpotEffect(in, c, {2, 2, 2, 0}, ops);
  if (mask & 0x200000) {
    const int32_t b = in.U8(3) == 1 ? 1 : 0;
    ops.push_back([b](Actor& a) { a.updates.valueB = b; });
  }
  if ((mask & 0x100000) && !ReadVariables(in, false, 0, ops)) return false;
  if (mask & 0x1) {
    const float angle = HeadingAngle(in.U16(0));
    ops.push_back([angle](Actor& a) {
      a.updates.facingAngle = angle;
      a.updates.hasFacingAngle = true;
    });
  }
  if (mask & 0x80) {
    const uint32_t n = in.U8(2);
    // The index selects a record in the world's table, so it has to be in range before the bytes
    // are stored there.
    if (index < 0 || index >= EntityWorld::kPlayerSlots) return false;
    // The bytes wait in the player's record, in room kept from block to
    // block, and are checked in the world's room; the operation holds only
    // the context and the index.
    std::vector<uint8_t>& bytes = world.records[index].arrivingAppearance;
    if (!in.Bytes(n, 0, bytes)) return false;
    AppearanceReadRoom& room = world.appearanceRoom;
    room.record.Assign(bytes.data(), bytes.size());
    // This first decoding only proves that the bytes are readable. Its result cannot be kept,
    // because the room is shared and the next player's appearance overwrites it; the operation
    // decodes the stored bytes again.
    if (!DecodeAppearance(room.record, world.definitions, room.look, room.name, room.text)) return false;
    const BlockContext* context = &c;
    ops.push_back([context, index](Actor& a) {
      EntityWorld& w = context->world;
      PlayerMoveRecord& record = w.records[index];
      ApplyAppearanceBytes(a, record.arrivingAppearance, w.definitions, w.appearanceRoom);
      record.appearance.assign(record.arrivingAppearance.begin(), record.arrivingAppearance.end());
      // The name in the shared room is the one ApplyAppearanceBytes has just decoded, so this has
      // to follow that call directly.
      if (index == context->localPlayerIndex && context->localPlayer != nullptr) {
        KeepLocalPlayerName(*context->localPlayer, context->host, w.appearanceRoom.name);
      }
    });
  }
  if (mask & 0x4000) ReadSpotEffect(in, c, {1, 0, 2, 0}, ops);
  if (mask & 0x8) ReadAnimation(in, c, 2, ops);
  if (mask & 0x800000) {
    in.U8(1);
    in.U16(2);
    in.U16(3);
    in.U16(1);
  }
  if (mask & 0x1000) {
    const int32_t value = static_cast<int32_t>(in.U8(0));
    ops.push_back([value](Actor& a) { a.updates.valueA = value; });
  }
  if (mask & 0x40) ReadSpotEffect(in, c, {0, 2, 0, 3}, ops);
  if (mask & 0x10) {
    const int codes[9] = {2, 3, 2, 1, 1, 3, 0, 0, 3};
    ReadForced(in, c, codes, ops);
  }
  if (mask & 0x400) {
    in.U8(0);
    in.U8(2);
    in.U16(3);
  }
  if (mask & 0x2000) {
    std::string text = in.Text();
    ChatHistory* chat = c.chat;
    // Compared at decoding time, so the operation needs neither the context nor the index. Unlike
    // the section with flags, this text reaches the chat only for the local player.
    const bool local = index == c.localPlayerIndex;
    ops.push_back([text, chat, local](Actor& a) {
      if (local && chat != nullptr) {
        String name(a.name.data(), a.name.size());
        String body(text.data(), text.size());
        chat->AddPlainMessage(2, 0, name, name, name, body, nullptr);
      }
      a.updates.overheadText = text;
      a.updates.sayCount++;
    });
  }
  if (mask & 0x40000) ReadSpotEffect(in, c, {3, 2, 1, 2}, ops);
  if ((mask & 0x20) && !ReadMarks(in, c, {2, 3, 1, 0, 0}, ops)) return false;
  if (mask & 0x4) ReadTarget(in, 1, ops);
  if (mask & 0x800) {
    const uint32_t n = in.U8(0);
    // A length of zero leaves the present pairs untouched. Clearing them takes a table whose flags
    // byte is 0, which decodes to -1 everywhere.
    if (n > 0) {
      std::vector<uint8_t> bytes = in.Bytes(n, 3);
      int32_t pairs[8][2];
      if (in.Failed() || !DecodePairTable(bytes, pairs)) return false;
      EntityWorld* w = &world;
      ops.push_back([bytes, w, index, pairs](Actor& a) {
        std::memcpy(a.updates.pairs, pairs, sizeof pairs);
        ApplyHeadIconPairs(a);
        if (index >= 0 && index < EntityWorld::kPlayerSlots) w->records[index].pairTable = bytes;
      });
    }
  }
  if ((mask & 0x80000) && !ReadVariables(in, true, 2, ops)) return false;
  if (mask & 0x20000) {
    const int codes[6] = {0, 0, 0, 0, 3, 3};
    ReadTint(in, c, codes, ops);
  }
  return !in.Failed();
}

// Copies the decoded pairs to the fields of a player; other actors are left alone, which the
// checked cast decides.
void ApplyHeadIconPairs(Actor& actor) {
  auto* player = dynamic_cast<PlayerActor*>(&actor);
  if (player == nullptr) return;
  for (int32_t i = 0; i < PlayerActor::kHeadIcons; ++i) {
    player->headIconIndex[i] = actor.updates.pairs[i][0];
    player->headIconSet[i] = actor.updates.pairs[i][1];
  }
}

// Reads a flags byte, then three bytes for each set bit. For 05 02 00 0A 01 FF FF, flags 5 select
// slots 0 and 2, which become (2, 10) and (1, -1); the rest stay at -1. An empty or short table
// returns false, possibly with some pairs already written. Bytes after the last pair are ignored.
bool DecodePairTable(const std::vector<uint8_t>& bytes, int32_t pairs[8][2]) {
  if (bytes.empty()) return false;
  size_t at = 1;
  const uint8_t flags = bytes[0];
  for (int i = 0; i < 8; ++i) {
    pairs[i][0] = -1;
    pairs[i][1] = -1;
    if (!(flags & (1u << i))) continue;
    if (at + 3 > bytes.size()) return false;
    const uint32_t v = (uint32_t{bytes[at + 1]} << 8) | bytes[at + 2];
    pairs[i][0] = bytes[at];
    pairs[i][1] = v == 0xFFFF ? -1 : static_cast<int32_t>(v);
    at += 3;
  }
  return true;
}

// Reads what a player wears: the body slots, item customisations, twenty palette bytes and the
// animation set. The look may be a reused object, so its slot lists and NPC fields are reset
// before any byte is read.
bool DecodeBody(ByteBuffer& in, EntityDefinitionLookup* definitions, PlayerLook& look) {
  // Without the definitions the body has the standard layout (every slot
  // sent), no palette keeps a colour and no item customisation is readable.
  EntityDefinitionLookup* d = definitions;
  const int32_t slots = d != nullptr ? d->BodySlotCount() : kStandardBodySlotCount;
  if (slots < 0 || slots > PlayerLook::kMaxSlots) return false;
  constexpr int32_t kKitBase = 256, kItemBase = 2048;
  look.kitIds.assign(slots, -1);
  look.itemIds.assign(slots, -1);
  look.itemCustomisations.assign(slots, {});
  look.npcId = -1;
  look.modelValue = 0;
  // The slots sent, in order: at most every slot of the body.
  std::array<int32_t, PlayerLook::kMaxSlots> sent{};
  int32_t sentCount = 0;
  for (int32_t i = 0; i < slots; ++i) {
    if (d != nullptr && !d->BodySlotSent(i)) continue;
    sent[static_cast<size_t>(sentCount++)] = i;
    const uint32_t first = in.ReadUInt8();
    // An empty slot takes one byte, not two. This is why the first byte is tested before the
    // second is read.
    if (first == 0) continue;
    const uint32_t v = first * 256 + in.ReadUInt8();
    // In slot 0 the value 0xFFFF stands for an NPC's shape instead of a body. No further slots and
    // no customisation mask follow it, hence the break and the test of npcId below.
    if (i == 0 && v == 0xFFFF) {
      look.npcId = in.ReadSmart32();
      look.modelValue = in.ReadUInt8();
      break;
    }
    // One number range holds both sorts: bytes 01 05 give 261, which is kit 5, and 08 10 give
    // 2064, which is item 16. Since a zero first byte was handled above, the value is at least 256
    // and the kit id cannot be negative.
    if (v < static_cast<uint32_t>(kItemBase)) {
      look.kitIds[i] = static_cast<int32_t>(v) - kKitBase;
    } else {
      look.itemIds[i] = static_cast<int32_t>(v) - kItemBase;
    }
  }
  if (in.Failed()) return false;
  if (look.npcId == -1) {
    const uint32_t mask = in.ReadUInt16();
    for (int32_t bit = 0; bit < 16 && !in.Failed(); ++bit) {
      if (!(mask & (1u << bit))) continue;
      if (bit >= sentCount) return false;  // no such body slot
      // Mask bits count the slots that were sent, not the slots of the body. If slots 0 and 2 are
      // sent but 1 is not, bit 1 means slot 2.
      const int32_t slot = sent[static_cast<size_t>(bit)];
      std::shared_ptr<const AppearanceSlotOverride> customisation;
      if (d == nullptr || !d->ReadItemCustomisation(look.itemIds[slot], in, customisation)) return false;
      look.itemCustomisations[slot] = std::move(customisation);
    }
  }
  for (int palette = 0; palette < 2; ++palette) {
    for (int i = 0; i < 10; ++i) {
      const uint32_t b = in.ReadUInt8();
      const int32_t entries = d != nullptr ? d->PaletteEntries(palette, i) : 0;
      // A colour outside its palette falls back to 0, but its byte is consumed all the same.
      look.colours[palette][i] = static_cast<int32_t>(b) < entries ? static_cast<uint8_t>(b) : 0;
    }
  }
  // The cast keeps the sign, so 0xFFFF becomes -1.
  look.animationSetId = static_cast<int16_t>(in.ReadUInt16());
  return !in.Failed();
}

bool DecodeAppearance(ByteBuffer& in, EntityDefinitionLookup* definitions, PlayerLook& look, std::string& name) {
  String text;
  return DecodeAppearance(in, definitions, look, name, text);
}

// Reads the whole appearance record into look, name and text, which callers may reuse between
// players. Fields that are absent for the given flags are therefore set to a default instead of
// being left alone. After a false return the outputs are partly overwritten and must not be used.
bool DecodeAppearance(ByteBuffer& in, EntityDefinitionLookup* definitions, PlayerLook& look, std::string& name,
                      String& text) {
  look.flags = static_cast<uint8_t>(in.ReadUInt8());
  look.titleId = (look.flags & 0x40) ? in.ReadSmart() : -1;
  look.valueV = static_cast<int8_t>(in.ReadUInt8());
  if (in.Failed() || !DecodeBody(in, definitions, look)) return false;
  in.ReadGameString(text);
  name.assign(text.begin(), text.end());
  look.valueP = in.ReadUInt8();
  // Bit 4 of the flags selects between two layouts: one 16-bit field, or two single bytes. In the
  // first, valueR repeats valueP because nothing is sent for it.
  if (look.flags & 4) {
    const uint32_t q = in.ReadUInt16();
    look.valueQ = q == 0xFFFF ? -1 : static_cast<int32_t>(q);
    look.valueR = look.valueP;
    look.valueS = -1;
  } else {
    look.valueQ = 0;
    look.valueR = in.ReadUInt8();
    const uint32_t s = in.ReadUInt8();
    look.valueS = s == 0xFF ? -1 : static_cast<int32_t>(s);
  }
  const uint32_t soundCount = in.ReadUInt8();
  look.hasSounds = false;
  for (int32_t& id : look.soundIds) id = -1;
  look.soundByte = 0;
  if (soundCount != 0) {
    // A nonzero count only says that sounds follow. The full set of ids is read whatever the
    // number is, and hasSounds is set only if at least one id is real.
    for (int32_t& id : look.soundIds) {
      const uint32_t v = in.ReadUInt16();
      id = v == 0xFFFF ? -1 : static_cast<int32_t>(v);
      if (id != -1) look.hasSounds = true;
    }
    look.soundByte = in.ReadUInt8();
  }
  look.nameFormat.clear();
  if (look.titleId != -1 && definitions != nullptr) {
    look.nameFormat = definitions->TitleText(look.titleId, (look.flags & 0x80) != 0);
  }
  return !in.Failed();
}

void KeepLocalPlayerName(LocalPlayer& local, ProtocolHost* host, const std::string& name) {
  local.displayName = String(name.data(), name.size());
  if (host != nullptr) host->KeepLocalPlayerName(name);
}

bool ApplyAppearanceBytes(Actor& actor, const std::vector<uint8_t>& bytes, EntityDefinitionLookup* definitions) {
  AppearanceReadRoom room;
  return ApplyAppearanceBytes(actor, bytes, definitions, room);
}

// Decodes the bytes and gives the result to the actor. Decoding comes first, so on failure the
// actor is unchanged and only the room has been overwritten. The old look is needed for the sounds
// and the animation set, so both are dealt with before the assignment replaces it.
bool ApplyAppearanceBytes(Actor& actor, const std::vector<uint8_t>& bytes, EntityDefinitionLookup* definitions,
                          AppearanceReadRoom& room) {
  room.record.Assign(bytes.data(), bytes.size());
  PlayerLook& look = room.look;
  std::string& name = room.name;
  if (!DecodeAppearance(room.record, definitions, look, name, room.text)) return false;
  // The movement sounds of the old look stop; the new look's start with the
  // player's next sound update.
  if (actor.updates.look.hasSounds && actor.IsPlayer()) {
    static_cast<PlayerActor&>(actor).StopMovementSounds();
  }
  // A running animation is dropped only when the animation set changes; a mere change of clothes
  // lets it continue.
  if (look.animationSetId != actor.updates.look.animationSetId) actor.updates.animation.ids.clear();
  actor.updates.look = look;
  actor.updates.appearanceBytes = bytes;
  // Bits 3 to 5 of the flags hold the size less one: flags 0x08 give size 2, and the range is 1 to
  // 8.
  actor.SetSize(((look.flags >> 3) & 7) + 1);
  actor.name = name;
  actor.updates.modelRefreshes++;
  actor.ReleaseModels();
  return true;
}

// Puts an effect in one of five slots, or clears the slot when the id is -1; other slot numbers
// are ignored. An empty slot accepts any effect, while an occupied one depends on the graphics'
// rules.
void StartSpotEffect(Actor& actor, int32_t slot, const ActorSpotEffect& request, EntityDefinitionLookup* definitions) {
  if (slot < 0 || slot > 4) return;
  ActorSpotEffect& current = actor.updates.spotEffects[static_cast<size_t>(slot)];
  // Without the definitions no graphic has a rule: a new id replaces.
  auto rule = [definitions](int32_t id, bool& restartable, bool& hasSequence, uint32_t& priority, int32_t& mode) {
    restartable = false;
    hasSequence = false;
    priority = 0;
    mode = 0;
    return definitions != nullptr && definitions->GraphicRule(id, restartable, hasSequence, priority, mode);
  };
  if (current.id != -1 && request.id != -1) {
    bool restartable = false, hasSequence = false;
    uint32_t priority = 0;
    int32_t mode = 0;
    const bool known = rule(request.id, restartable, hasSequence, priority, mode);
    // The same graphic again is ignored unless it is restartable and its mode is not 0. Mode 2
    // restarts it in place and counts the restart; any other mode falls through and replaces the
    // effect.
    if (request.id == current.id) {
      if (!known || !restartable) return;
      bool oldRestartable = false, oldHasSequence = false;
      uint32_t oldPriority = 0;
      int32_t oldMode = 0;
      rule(current.id, oldRestartable, oldHasSequence, oldPriority, oldMode);
      if (oldMode == 0) return;
      if (oldMode == 2) {
        current.delay = request.delay;
        current.tick = request.tick;
        current.restarts++;
        return;
      }
    } else if (known && hasSequence) {
      bool oldRestartable = false, oldHasSequence = false;
      uint32_t oldPriority = 0;
      int32_t oldMode = 0;
      rule(current.id, oldRestartable, oldHasSequence, oldPriority, oldMode);
      // Priority matters only when both graphics have a sequence. Against a running priority of 3,
      // a new 2 is ignored, while a new 3 replaces it.
      if (oldHasSequence && priority < oldPriority) return;  // the running one stays
    }
  }
  current = ActorSpotEffect{};
  if (request.id == -1) return;
  current = request;
  current.restarts = 0;
}

// Puts the name in place of the first placeholder: "Sir <name>" with Bob gives "Sir Bob". A format
// without a placeholder, or of at most one character, yields the plain name.
std::string TitledName(const std::string& name, const std::string& format) {
  if (format.size() <= 1) return name;
  const size_t at = format.find("<name>");
  if (at == std::string::npos) return name;
  const size_t k = std::min<size_t>(6, format.size() - at);
  std::string out = format;
  out.replace(at, k, name);
  return out;
}

// Decides whether a set of four animation ids replaces the actor's current one. An identical set
// never replaces it; the rule of its first real id may restart or rewind it instead. A different
// set goes through the priority test below. Each accepted change raises the changes counter.
void PlayAnimation(Actor& actor, const int32_t ids[4], int32_t delay, int32_t tick, int32_t generation,
                   EntityDefinitionLookup* definitions) {
  ActorAnimationSet& current = actor.updates.animation;
  // Without the definitions no animation has a rule (priority 0).
  auto rule = [definitions](int32_t id, uint32_t& priority, int32_t& mode) {
    priority = 0;
    mode = 0;
    return definitions != nullptr && definitions->AnimationRule(id, priority, mode);
  };
  if (current.ids.size() == 4 && std::equal(current.ids.begin(), current.ids.end(), ids)) {
    uint32_t priority = 0;
    int32_t mode = 0;
    // The playing animation is the first one of the set.
    int32_t playing = -1;
    for (int32_t id : current.ids) {
      if (id != -1) {
        playing = id;
        break;
      }
    }
    if (playing != -1 && rule(playing, priority, mode)) {
      if (mode == 1) {
        current.tick = tick;
        current.delay = delay;
        current.restarts++;
        current.changes++;
      } else if (mode == 2) {
        // Mode 2 only counts a rewind; tick, delay and changes keep their values, unlike the full
        // restart above.
        current.rewinds++;
      }
    }
    return;
  }
  // The first slot decides: a current set that is empty, or whose first
  // slot holds no animation, gives way; otherwise the new set needs at least
  // the current priority (or to be all "none", which clears the set).
  bool decided = current.ids.empty();
  bool decision = decided;
  bool allNone = true;
  uint32_t priority = 0;
  for (int i = 0; i < 4; ++i) {
    uint32_t newPriority = 0;
    int32_t mode = 0;
    bool hasNew = false;
    if (ids[i] != -1) {
      allNone = false;
      hasNew = rule(ids[i], newPriority, mode);
      if (hasNew) priority = std::max(priority, newPriority);
    }
    // The loop goes on after the decision to learn whether every id is -1 and to raise the
    // priority to the highest in the new set.
    if (decided) continue;
    decided = true;
    uint32_t currentPriority = 0;
    const int32_t old = i < static_cast<int32_t>(current.ids.size()) ? current.ids[i] : -1;
    if (old == -1 || !rule(old, currentPriority, mode)) {
      priority = hasNew ? newPriority : 0;
      // With a current first slot of priority 5, a new first animation of priority 4 is refused
      // and one of 5 is accepted, since equal priority is enough.
      decision = true;
    } else if (currentPriority <= newPriority) {
      priority = newPriority;
      decision = true;
    } else {
      decision = allNone;
    }
  }
  if (!decision) return;
  // Stores how many steps were waiting when the set changed; an actor without a step queue counts
  // as 0.
  current.queuedSteps = static_cast<int32_t>(actor.steps ? actor.steps->Count() : 0);
  current.changes++;
  if (allNone) {
    // Clearing removes the ids but leaves priority, tick and delay as they were. The empty list
    // alone marks that nothing plays, and it lets the next set in without a priority test.
    current.ids.clear();
    return;
  }
  current.priority = priority;
  current.delay = delay;
  current.tick = tick;
  current.generation = generation;
  current.ids.assign(ids, ids + 4);
}

}  // namespace hlx
