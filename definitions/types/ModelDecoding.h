// Pieces shared by the decoders of the world kinds (characters, locations,
// items, graphic effects): slot maps from a 16-bit mask, colour and texture
// replacement pairs, counted byte lists, the bounding-box record, the
// display-language texts those decoders compare against, and the holder of
// the content flag and display language that the providers of those kinds
// carry.
//
// Every reader goes through the bounded ByteBuffer: a count is checked
// against the bytes left before anything is sized, so a corrupt count fails
// the buffer instead of allocating. Stateless functions; any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "core/buffer/ByteBuffer.h"

namespace hlx {

class DefinitionProvider;

// Slot map of a 16-bit mask: empty for 0; else one entry per bit up to the
// highest set one, the running number of the set bits (0 for the lowest) for
// a set bit and `clear` for a clear one.
void DecodeSlotMap(uint16_t mask, int32_t clear, std::vector<int32_t>& out);
void DecodeSlotMap(uint16_t mask, uint8_t clear, std::vector<uint8_t>& out);

// Byte n, then n pairs of u16 (from, to); both arrays replaced.
void ReadU16Pairs(ByteBuffer& buffer, std::vector<uint16_t>& from, std::vector<uint16_t>& to);
// Byte n, then n bytes.
void ReadByteList(ByteBuffer& buffer, std::vector<uint8_t>& out);
// Byte n, then n u16 values.
void ReadU16List(ByteBuffer& buffer, std::vector<int32_t>& out);
// Byte n, then n smart32 values.
void ReadSmart32List(ByteBuffer& buffer, std::vector<int32_t>& out);
// True when the buffer holds at least n more bytes; fails it otherwise.
bool HasBytes(ByteBuffer& buffer, uint64_t n);

// {min x, min y, min z, 0, max x, max y, max z, -1}.
using BoundingBox = std::array<float, 8>;
// Six signed smarts a..f give the box (a, -e, c) to (d, -b, f).
BoundingBox ReadBoundingBox(ByteBuffer& buffer);

inline constexpr int32_t kLanguageCount = 7;
// The display language's "Examine" and "Attack" texts (index 4, 5 empty);
// an index outside the table gives the empty text.
const char* ExamineText(int32_t language);
const char* AttackText(int32_t language);

// Carried by the providers of kinds 6, 9 and 10: the manager's content flag
// (set by the manager, read by decoders on asset workers, hence atomic), the
// display-language index fixed when the provider is made, and whether the
// running game is the first of the launcher's game table.
class ContentFlagHolder {
 public:
  explicit ContentFlagHolder(bool contentFlag, int32_t language = 0, bool firstGame = true)
      : contentFlag_(contentFlag), language_(language), firstGame_(firstGame) {}
  virtual ~ContentFlagHolder() = default;

  bool ContentFlag() const { return contentFlag_.load(std::memory_order_acquire); }
  void SetContentFlag(bool flag) { contentFlag_.store(flag, std::memory_order_release); }
  int32_t Language() const { return language_; }
  bool FirstGame() const { return firstGame_; }

 private:
  std::atomic<bool> contentFlag_;
  int32_t language_;
  bool firstGame_;
};

// The holder of a definition's provider, or null (a provider of another
// class, or none).
const ContentFlagHolder* ContentSettingsOf(const DefinitionProvider* provider);
// The provider's content flag; set without a holder.
bool ContentAllowed(const DefinitionProvider* provider);
// The "Examine" text of the provider's display language (language 0 without a holder).
String ExamineTextOf(const DefinitionProvider* provider);

// Reads of the player's state that definitions evaluate against (goals,
// transforms); the client implements it over its stat table, its domain-0
// variable store and the bit-field and threshold-set kinds.
class PlayerStateReader {
 public:
  virtual ~PlayerStateReader() = default;
  // The level of a stat; 0 for a number beyond the stat table.
  virtual int32_t StatLevel(int32_t stat) = 0;
  // The value of a domain-0 script variable.
  virtual int32_t VariableValue(int32_t variableId) = 0;
  // The value of a variable bit-field.
  virtual int32_t VarBitValue(int32_t varBitId) = 0;
  // Whether any pair of a threshold-set definition is met.
  virtual bool AnyThresholdMet(int32_t thresholdSetId) = 0;
};

}  // namespace hlx
