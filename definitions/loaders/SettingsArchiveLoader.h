// SettingsArchiveLoader: the manager's job that decodes the game-wide
// settings of archive 28: eight groups (1, 3, 4, 6, 7, 9, 10, 12), one file
// each, each an opcode stream with a layout of its own, into one record per
// group (SettingsGroup1 ... SettingsGroup12, gathered in SettingsRecords).
// DefaultThresholdTable is the 120-entry table of progression thresholds
// that group 9's tables start from.
//
// The manager owns SettingsRecords; the loader writes a group's record only
// when its whole file decoded, replacing the record of an earlier load.
// Bounds: reads go through the bounded ByteBuffer; a cut stream, a group-9
// record slot or table index outside its array, or a group-10 cell number
// of 15 or more fails that group's file: its record stays empty and the
// failure is reported once (ArchiveLoader), so the loader still finishes.
// Groups of the archive that hold no settings are passed over. Main thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "definitions/loaders/ArchiveLoader.h"
#include "definitions/types/Condition.h"

namespace hlx {

// 83, 174, 276, 388, 512, ...: entry k-1 = (sum of x + 300 * 2^(x / 7) for x = 1..k) / 4.
const std::vector<uint32_t>& DefaultThresholdTable();

struct SettingsGroup1 {
  int32_t firstValue = -1;
  int32_t secondValue = -1;  // an environment definition (kind 76)
};

struct SettingsGroup4 {
  int32_t value = -1;
};

struct SettingsGroup12 {
  int32_t firstValue = -1;  // key/value tables (kind 8)
  int32_t secondValue = -1;
};

struct SettingsGroup3 {
  static constexpr int32_t kRows = 10;
  static constexpr int32_t kColumns = 4;
  using ValueTable = std::array<std::array<uint16_t, kColumns>, kRows>;
  using ListTable = std::array<std::array<std::vector<uint16_t>, kColumns>, kRows>;

  int32_t slotCount = 4;
  std::vector<int32_t> offsetsX;
  std::vector<int32_t> offsetsY;
  int32_t valueA = 4;
  int32_t valueB = 4;
  int32_t valueC = 7;
  int32_t smartValue = -1;
  int32_t colour1 = -1;
  int32_t colour2 = -1;
  uint8_t enabled = 1;
  int32_t valueD = -1;
  int32_t valueE = 0;
  ValueTable firstValues{};
  ListTable firstLists;
  ValueTable secondValues{};
  ListTable secondLists;
  uint8_t flagF = 1;
  int32_t valueG = 2;
  uint8_t flagH = 1;
  int32_t valueI = 3;
  uint8_t flagJ = 0;
  uint32_t colourK = 0xFFFF00;
  uint32_t colourL = 0xFFFFFF;
  uint32_t colourM = 0xFF80;
  int32_t valueN = -1;
  int32_t valueO = -1;
  int32_t valueP = 100;
  std::array<int32_t, 6> smartsA{-1, -1, -1, -1, -1, -1};
  std::array<int32_t, 2> signedBytes{0, 0};
  std::array<int32_t, 7> smartsB{-1, -1, -1, -1, -1, -1, -1};
};

struct SettingsGroup6 {
  std::vector<uint32_t> listA;
  int32_t zeros = 0;  // entries of list A equal to 0
  int32_t twos = 0;   // ... equal to 2
  std::vector<int32_t> listB;
  int32_t valueQ = -1;
  int32_t valueR = -1;
  std::vector<uint32_t> listC;
  std::vector<uint32_t> listD;
};

struct SettingsGroup7 {
  std::array<std::unique_ptr<Condition>, 7> conditions;  // 5 to 7 hold flag conditions
  int32_t firstValue = 0;
  int32_t secondValue = 0;
  uint8_t flag = 0;
};

struct SettingsGroup9 {
  struct Progression {
    uint32_t slot = 0;
    uint32_t limit = 0;
    uint8_t capped = 0;
    uint8_t marked = 0;
    int32_t capThreshold = -1;
    int32_t cap = -1;
    const std::vector<uint32_t>* table = nullptr;  // an entry of tables, or the default table
    int32_t base = 1;
  };
  std::vector<Progression> records;
  std::vector<std::vector<uint32_t>> tables;
};

struct SettingsGroup10 {
  static constexpr int32_t kCells = 15;
  int32_t valueS = 0;
  uint32_t colourT = 0;
  uint32_t colourU = 0;
  int32_t valueV = 0;
  int32_t valueW = 0;
  int32_t valueX = 0;
  uint32_t colourY = 0;
  std::array<int32_t, kCells> cells{};  // 3 rows of 5
};

// The records of the eight groups; empty until a group decoded.
struct SettingsRecords {
  std::unique_ptr<SettingsGroup1> group1;
  std::unique_ptr<SettingsGroup3> group3;
  std::unique_ptr<SettingsGroup4> group4;
  std::unique_ptr<SettingsGroup6> group6;
  std::unique_ptr<SettingsGroup7> group7;
  std::unique_ptr<SettingsGroup9> group9;
  std::unique_ptr<SettingsGroup10> group10;
  std::unique_ptr<SettingsGroup12> group12;
  // Counts the records stored, so that what is derived from a record can
  // tell that it was replaced (a new record may take the old one's address).
  uint32_t generation = 0;
};

// The group layouts; each answers null for a file that does not decode.
std::unique_ptr<SettingsGroup1> DecodeSettingsGroup1(ByteBuffer& buffer);
std::unique_ptr<SettingsGroup3> DecodeSettingsGroup3(ByteBuffer& buffer);
std::unique_ptr<SettingsGroup4> DecodeSettingsGroup4(ByteBuffer& buffer);
std::unique_ptr<SettingsGroup6> DecodeSettingsGroup6(ByteBuffer& buffer);
std::unique_ptr<SettingsGroup7> DecodeSettingsGroup7(ByteBuffer& buffer);
std::unique_ptr<SettingsGroup9> DecodeSettingsGroup9(ByteBuffer& buffer);
std::unique_ptr<SettingsGroup10> DecodeSettingsGroup10(ByteBuffer& buffer);
std::unique_ptr<SettingsGroup12> DecodeSettingsGroup12(ByteBuffer& buffer);

class SettingsArchiveLoader final : public ArchiveLoader {
 public:
  SettingsArchiveLoader(CacheManager& cache, const ArchiveInfo* archive, LoaderProgress& progress,
                        SettingsRecords& records)
      : ArchiveLoader(cache, archive, progress), records_(records) {}

 private:
  void Size(uint32_t) override {}
  bool Accept(uint32_t group, const ByteBuffer& bytes, uint32_t fileCount) override;
  SettingsRecords& records_;
};

}  // namespace hlx
