// Small readers and writers the packet decoders and senders share, and a few
// lookups over plain data. Stateless free functions.
//
// Bounds: every read goes through the bounded ByteBuffer reader (a read past
// the end fails the buffer and answers 0); writes fail the buffer when they
// do not fit. Any thread, on a buffer it owns.
//
// Helpers that already exist elsewhere serve here as they are: the
// string read that clears its target on an empty string is
// ByteBuffer::ReadGameString; the type id of text values is
// NextTypeId<String>(); copying an integer array is std::vector assignment.
#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace hlx {

class BitReader;
class ByteBuffer;
class IsaacRandom;

// 2 bits s: 0 gives 0; 1, 2, 3 read 5, 8, 11 more bits and answer them.
uint32_t ReadVarWidth(BitReader& reader);
// Two zero bytes: the place of a 16-bit size filled in later.
void WriteZero16(ByteBuffer& buffer);
// Grows to 8 (new elements 0) or cuts to the first 8.
void ResizeToEightSlots(std::vector<int32_t>& array);
// Eight bytes big-endian.
uint64_t ReadUInt64(ByteBuffer& buffer);
// Bytes b0 b1 b2 b3 give b1 b0 b3 b2 from the most significant byte.
uint32_t ReadUInt32MixedAlt(ByteBuffer& buffer);

// Whether an ordered set of pairs holds (a, b).
bool PairSetContains(const std::set<std::pair<int32_t, int32_t>>& set, int32_t a, int32_t b);

struct ReportedDisplayMode {
  int32_t width = 0;
  int32_t height = 0;
};
// The first mode of exactly this size, -1 when none.
int32_t FindDisplayModeIndex(const std::vector<ReportedDisplayMode>& modes, int32_t width, int32_t height);
// The size of a mode; (0, 0) for an index outside the list.
void GetDisplayModeSize(const std::vector<ReportedDisplayMode>& modes, int32_t index, int32_t& width, int32_t& height);

// The per-account value of the login reply: four bytes deciphered with the
// incoming cipher (one cipher value per byte), written back over the same
// bytes and read as a big-endian 32-bit value. Fails the buffer (and takes
// no cipher value) when four bytes are not there.
uint32_t DecipherAccountValue(ByteBuffer& buffer, IsaacRandom& cipher);

}  // namespace hlx
