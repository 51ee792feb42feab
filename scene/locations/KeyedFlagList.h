// KeyedFlagList: two flag bytes per key, kept in a vector sorted by key.
// An entry lives only while one of its flag bytes is set: clearing the last
// bit of an entry erases it, so a key with no flags is never found.
//
// The two clears answer differently on purpose: flags A are cleared only
// when every bit of the mask is set (a partial claim changes nothing),
// flags B whenever any bit of the mask is set.
//
// Plain value; not thread-safe (its owner's thread).
#pragma once

#include <cstdint>
#include <vector>

namespace hlx {

struct KeyedFlagEntry {
  int32_t key = 0;
  uint8_t flagsA = 0;
  uint8_t flagsB = 0;
};

class KeyedFlagList {
 public:
  // Sets mask bits in flags A or B of the key's entry, adding the entry in
  // key order when it is missing; a zero mask adds nothing.
  void SetFlagsA(int32_t key, uint8_t mask);
  void SetFlagsB(int32_t key, uint8_t mask);
  // 1 when every bit of mask was set in flags A and is now cleared; 0, with
  // nothing changed, when the key has no entry or a mask bit is clear.
  int32_t ClearFlagsA(int32_t key, uint8_t mask);
  // 1 when some bit of mask was set in flags B and the mask bits are now
  // cleared; 0 when the key has no entry or no mask bit is set.
  int32_t ClearFlagsB(int32_t key, uint8_t mask);
  // The key's entry, or null.
  const KeyedFlagEntry* Find(int32_t key) const;

  const std::vector<KeyedFlagEntry>& Entries() const { return entries_; }

 private:
  std::vector<KeyedFlagEntry>::iterator Lower(int32_t key);
  KeyedFlagEntry& Ensure(int32_t key);
  void EraseWhenEmpty(std::vector<KeyedFlagEntry>::iterator entry);

  std::vector<KeyedFlagEntry> entries_;
};

}  // namespace hlx
