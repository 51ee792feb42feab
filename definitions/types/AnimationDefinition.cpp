/*
 * Fills an animation definition from its file one opcode at a time, then derives the values that
 * depend on several opcodes. DecodeOpcode answers Done in every case and leaves bad input to show
 * in the buffer's failed state, which its loops check. PostDecode has to follow the last opcode,
 * since it needs the linked flag set and the full list of durations. The provider's overrides keep
 * its two front caches in step with the store.
 */
#include "definitions/types/AnimationDefinition.h"

namespace hlx {

namespace {

// False (the buffer failed) when the file cannot hold n entries of `bytes` each:
// a count is checked before anything is sized by it.
bool Holds(ByteBuffer& buffer, uint32_t n, uint32_t bytes) {
  // The product is taken in 64 bits so that a large count cannot wrap round and pass. A count of 0
  // always fits.
  if (uint64_t{n} * bytes <= buffer.Remaining()) return true;
  buffer.MarkFailed();
  return false;
}

// n low halves, then n high halves.
void ReadFrameIds(ByteBuffer& buffer, uint32_t n, std::vector<uint32_t>& ids) {
  // Each id takes 4 bytes, two in each pass: low half 0x0005 and high half 0x0003 give 0x00030005.
  // If the check fails, ids keeps its earlier content.
  if (!Holds(buffer, n, 4)) return;
  ids.assign(n, 0);
  for (uint32_t i = 0; i < n && !buffer.Failed(); ++i) ids[i] = buffer.ReadUInt16();
  for (uint32_t i = 0; i < n && !buffer.Failed(); ++i) ids[i] |= static_cast<uint32_t>(buffer.ReadUInt16()) << 16;
}

}  // namespace

AnimationFrameExtras& AnimationDefinition::GetFrameExtras() {
  if (!frameExtras) frameExtras = MakeShared<AnimationFrameExtras>();
  return *frameExtras;
}

const AssetStatus& AnimationDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  switch (opcode) {
    case 1: {
      const uint32_t n = buffer.ReadUInt16();
      // Each frame takes 6 bytes, 2 for the duration and 4 for the id.
      if (!Holds(buffer, n, 6)) break;
      frameDurations.assign(n, 0);
      for (uint32_t i = 0; i < n && !buffer.Failed(); ++i) frameDurations[i] = buffer.ReadUInt16();
      ReadFrameIds(buffer, n, frameIds);
      break;
    }
    case 2: value2 = buffer.ReadUInt16(); break;
    // The values are read and discarded so that the buffer stands at the next opcode.
    case 3: {
      const uint32_t n = buffer.ReadSmart();
      for (uint32_t i = 0; i < n && !buffer.Failed(); ++i) buffer.ReadSmart();
      break;
    }
    case 5: value5 = buffer.ReadUInt8(); break;
    case 6: value6 = buffer.ReadUInt16(); break;
    case 7: value7 = buffer.ReadUInt16(); break;
    case 8: value8 = buffer.ReadUInt8(); break;
    case 9: mode9 = buffer.ReadUInt8(); break;
    case 10: mode10 = buffer.ReadUInt8(); break;
    case 11: value11 = buffer.ReadUInt8(); break;
    case 12: ReadFrameIds(buffer, buffer.ReadUInt8(), secondFrameIds); break;
    case 112: ReadFrameIds(buffer, buffer.ReadUInt16(), secondFrameIds); break;
    case 13: {
      AnimationFrameExtras& extras = GetFrameExtras();
      const uint32_t n = buffer.ReadUInt16();
      // Each list takes at least its one-byte length, so n lists need n bytes or more.
      if (!Holds(buffer, n, 1)) break;
      extras.frameLists.assign(n, {});
      for (uint32_t i = 0; i < n && !buffer.Failed(); ++i) {
        const uint32_t m = buffer.ReadUInt8();
        if (m == 0) continue;
        std::vector<int32_t>& list = extras.frameLists[i];
        list.assign(m, 0);
        // The first element is 24 bits wide and the others 16, so a list of 3 takes 3 + 2 + 2 = 7
        // bytes after its length.
        list[0] = ReadUInt24(buffer);
        for (uint32_t k = 1; k < m && !buffer.Failed(); ++k) list[k] = buffer.ReadUInt16();
      }
      break;
    }
    case 19:
    case 119: {
      const uint32_t index = opcode == 19 ? buffer.ReadUInt8() : buffer.ReadUInt16();
      const uint8_t value = buffer.ReadUInt8();
      AnimationFrameExtras& extras = GetFrameExtras();
      // The array takes its size from frameLists, so opcode 13 has to come before this one for the
      // value to be kept.
      if (extras.frameBytes.empty()) extras.frameBytes.assign(extras.frameLists.size(), 255);
      if (index < extras.frameBytes.size()) extras.frameBytes[index] = value;
      break;
    }
    case 20:
    case 120: {
      const uint32_t index = opcode == 20 ? buffer.ReadUInt8() : buffer.ReadUInt16();
      const uint16_t a = buffer.ReadUInt16();
      const uint16_t b = buffer.ReadUInt16();
      AnimationFrameExtras& extras = GetFrameExtras();
      // Both arrays are sized together, which lets the one index check below cover the two of
      // them.
      if (extras.framePairA.empty()) {
        extras.framePairA.assign(extras.frameLists.size(), 256);
        extras.framePairB.assign(extras.frameLists.size(), 256);
      }
      if (index < extras.framePairA.size()) {
        extras.framePairA[index] = a;
        extras.framePairB[index] = b;
      }
      break;
    }
    case 22: GetFrameExtras().value22 = buffer.ReadUInt8(); break;
    case 23: buffer.ReadUInt16(); break;
    case 24: {
      const int32_t flagSetId = buffer.ReadUInt16();
      // Stops a failed read from being looked up as if it were a real id.
      if (buffer.Failed()) break;
      auto* owner = dynamic_cast<AnimationDefinitionProvider*>(Provider());
      // An absent flag set leaves the link empty (both modes then settle at 0).
      flagSet = owner != nullptr && owner->FlagSets() != nullptr ? owner->FlagSets()->Lookup(flagSetId)
                                                                 : DefinitionRef<FlagSetDefinition>();
      break;
    }
    case 25: value25 = buffer.ReadUInt16(); break;
    case 249: DecodeParams(buffer); break;
    default: break;
  }
  return kAssetDone;
}

// Runs once per definition, because the durations are added to whatever totalDuration holds: 5, 5
// and 10 give 20, and a second run would give 40. A mode the file itself sets to its unset value,
// 4 or 3, is settled from the flag set like one never set.
void AnimationDefinition::PostDecode() {
  const bool flagged = flagSet && flagSet->hasFlags;
  if (mode9 == 4) mode9 = flagged ? 2 : 0;
  if (mode10 == 3) mode10 = flagged ? 2 : 0;
  for (int32_t d : frameDurations) totalDuration += d;
}

// The front caches hold objects built from the definitions, so they are emptied with the store;
// otherwise they could go on serving results of definitions already dropped.
void AnimationDefinitionProvider::Clear() {
  TypedDefinitionProvider::Clear();
  frontCache2.Clear();
  frontCache.Clear();
}

void AnimationDefinitionProvider::ReleaseUnused(uint32_t age) {
  TypedDefinitionProvider::ReleaseUnused(age);
  frontCache2.Sweep(age);
  frontCache.Sweep(age);
}

}  // namespace hlx
