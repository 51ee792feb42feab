/*
 * Decodes the settings groups of an archive into one typed record per group id. Accept picks the
 * decoder by group, and a record that decoded replaces the stored one and raises the generation
 * counter. The decoders share one scheme: one-byte opcodes, each followed by its own payload, up
 * to a closing 0, written over the record's defaults. A decoder answers null when the stream ran
 * short or broke a rule, and the record stored before then stays in place.
 */
#include "definitions/loaders/SettingsArchiveLoader.h"

#include <algorithm>
#include <cmath>

#include "definitions/Definition.h"

namespace hlx {

namespace {

// Stores the record when the whole stream decoded.
template <typename Record>
std::unique_ptr<Record> Finished(ByteBuffer& buffer, std::unique_ptr<Record> record, bool ok = true) {
  // The one place where a failed read turns into null, so the decoders need not test each value
  // they read. The ok flag carries rules the buffer cannot know, such as an index out of range.
  return ok && !buffer.Failed() ? std::move(record) : nullptr;
}

// Fills both tables row by row; a cell is a 16-bit value, a 16-bit count and that many 16-bit
// entries.
void ReadTables(ByteBuffer& buffer, SettingsGroup3::ValueTable& values, SettingsGroup3::ListTable& lists) {
  for (int32_t row = 0; row < SettingsGroup3::kRows; ++row) {
    for (int32_t column = 0; column < SettingsGroup3::kColumns && !buffer.Failed(); ++column) {
      values[row][column] = buffer.ReadUInt16();
      const uint32_t k = buffer.ReadUInt16();
      std::vector<uint16_t>& list = lists[row][column];
      list.clear();
      // Checked before the resize, so a false count cannot ask for memory the file does not back:
      // 300 entries need 600 bytes. Marking the buffer failed also ends the caller's opcode loop.
      if (uint64_t{k} * 2 > buffer.Remaining()) {
        buffer.MarkFailed();
        return;
      }
      list.resize(k);
      for (uint32_t i = 0; i < k; ++i) list[i] = buffer.ReadUInt16();
    }
  }
}

// The count is one byte, so a list has at most 255 entries. It replaces the old contents, also
// when the opcode comes twice.
void ReadByteList(ByteBuffer& buffer, std::vector<uint32_t>& list) {
  const uint32_t n = buffer.ReadUInt8();
  list.assign(n, 0);
  for (uint32_t i = 0; i < n && !buffer.Failed(); ++i) list[i] = buffer.ReadUInt8();
}

}  // namespace

// Built on first use and kept until exit. Group 9 records hold pointers to it, so it must stay one
// static object and not be returned by value.
const std::vector<uint32_t>& DefaultThresholdTable() {
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> entries(120);
    uint32_t sum = 0;
    for (uint32_t x = 1; x <= 120; ++x) {
      // The running sum stays undivided and only the stored entry is quartered, so rounding does
      // not add up. For x = 1 the step is 332 and the entry 83; for x = 2 the step is 367, the sum
      // 699 and the entry 174.
      sum += static_cast<uint32_t>(static_cast<int64_t>(x + 300.0 * std::pow(2.0, x * 0.14285714285714285)));
      entries[x - 1] = sum >> 2;
    }
    return entries;
  }();
  return table;
}

std::unique_ptr<SettingsGroup1> DecodeSettingsGroup1(ByteBuffer& buffer) {
  auto record = std::make_unique<SettingsGroup1>();
  // A stream that ends before its closing 0 also leaves this loop, and Finished then refuses it.
  for (uint8_t op; (op = buffer.ReadUInt8()) != 0 && !buffer.Failed();) {
    if (op == 1) record->firstValue = buffer.ReadUInt16();
    if (op == 10) record->secondValue = buffer.ReadUInt16();
  }
  return Finished(buffer, std::move(record));
}

std::unique_ptr<SettingsGroup4> DecodeSettingsGroup4(ByteBuffer& buffer) {
  auto record = std::make_unique<SettingsGroup4>();
  for (uint8_t op; (op = buffer.ReadUInt8()) != 0 && !buffer.Failed();) {
    if (op == 1) record->value = static_cast<int32_t>(buffer.ReadUInt32());
  }
  return Finished(buffer, std::move(record));
}

std::unique_ptr<SettingsGroup12> DecodeSettingsGroup12(ByteBuffer& buffer) {
  auto record = std::make_unique<SettingsGroup12>();
  for (uint8_t op; (op = buffer.ReadUInt8()) != 0 && !buffer.Failed();) {
    if (op == 1) {
      record->firstValue = buffer.ReadSmart32();
      record->secondValue = buffer.ReadSmart32();
    }
  }
  return Finished(buffer, std::move(record));
}

std::unique_ptr<SettingsGroup3> DecodeSettingsGroup3(ByteBuffer& buffer) {
  auto record = std::make_unique<SettingsGroup3>();
  SettingsGroup3& r = *record;
  // Set by opcode 1 alone: a file that gives only a slot count still gets the default spread
  // below.
  bool offsetsRead = false;
  auto sizeOffsets = [&r] {
    // Four slots are the fallback when no count was given. A count of 0 leaves the arrays empty
    // too and so ends up as four.
    if (r.offsetsX.empty()) {
      r.slotCount = 4;
      r.offsetsX.assign(4, 0);
      r.offsetsY.assign(4, 0);
    }
  };
  for (uint8_t op; (op = buffer.ReadUInt8()) != 0 && !buffer.Failed();) {
    switch (op) {
      case 1:
        // One pair is read per slot, so opcode 3 has to come earlier in the stream for its count
        // to apply here.
        sizeOffsets();
        for (size_t slot = 0; slot < r.offsetsX.size() && !buffer.Failed(); ++slot) {
          r.offsetsX[slot] = ReadInt16(buffer);
          r.offsetsY[slot] = ReadInt16(buffer);
        }
        offsetsRead = true;
        break;
      case 2: r.smartValue = buffer.ReadSmart32(); break;
      case 3:
        r.slotCount = buffer.ReadUInt8();
        r.offsetsX.assign(r.slotCount, 0);
        r.offsetsY.assign(r.slotCount, 0);
        break;
      // This opcode, like 8, 10 and 16, has no payload; its presence alone sets the value.
      case 4: r.enabled = 0; break;
      case 5: r.colour1 = ReadUInt24(buffer); break;
      case 6: r.colour2 = ReadUInt24(buffer); break;
      case 7: ReadTables(buffer, r.firstValues, r.firstLists); break;
      case 8: r.flagF = 0; break;
      case 9: r.valueG = buffer.ReadUInt8(); break;
      case 10: r.flagH = 0; break;
      case 11: r.valueI = buffer.ReadUInt8(); break;
      case 12:
        r.valueN = buffer.ReadUInt16();
        r.valueO = buffer.ReadUInt16();
        break;
      case 13: r.valueB = buffer.ReadUInt8(); break;
      case 14: r.valueA = buffer.ReadUInt8(); break;
      case 15: r.valueC = buffer.ReadUInt8(); break;
      case 16: r.flagJ = 1; break;
      case 17: r.colourK = buffer.ReadUInt32(); break;
      case 18: r.colourL = buffer.ReadUInt32(); break;
      case 19: r.colourM = buffer.ReadUInt32(); break;
      case 20:
        r.valueD = buffer.ReadUInt16();
        r.valueE = buffer.ReadUInt8();
        break;
      case 21: r.valueP = buffer.ReadUInt8(); break;
      case 22:
        for (int32_t& v : r.smartsA) v = buffer.ReadSmart32();
        // Sign-extended: a stored 255 becomes -1.
        for (int32_t& v : r.signedBytes) v = static_cast<int8_t>(buffer.ReadUInt8());
        for (int32_t& v : r.smartsB) v = buffer.ReadSmart32();
        break;
      case 23: ReadTables(buffer, r.secondValues, r.secondLists); break;
      // An unknown opcode consumes nothing, so a payload behind it would be read as further
      // opcodes. A new opcode needs its case here before files use it.
      default: break;
    }
  }
  if (!offsetsRead) {
    sizeOffsets();
    for (size_t slot = 0; slot < r.offsetsX.size(); ++slot) {
      r.offsetsX[slot] = 0;
      // Four slots get y offsets 0, 20, 40 and 60, all with x 0.
      r.offsetsY[slot] = 20 * static_cast<int32_t>(slot);
    }
  }
  return Finished(buffer, std::move(record));
}

std::unique_ptr<SettingsGroup6> DecodeSettingsGroup6(ByteBuffer& buffer) {
  auto record = std::make_unique<SettingsGroup6>();
  SettingsGroup6& r = *record;
  for (uint8_t op; (op = buffer.ReadUInt8()) != 0 && !buffer.Failed();) {
    switch (op) {
      case 1:
        ReadByteList(buffer, r.listA);
        // Both counts are derived from listA and must be renewed wherever the list is replaced.
        r.zeros = static_cast<int32_t>(std::count(r.listA.begin(), r.listA.end(), 0u));
        r.twos = static_cast<int32_t>(std::count(r.listA.begin(), r.listA.end(), 2u));
        break;
      case 3: r.valueQ = buffer.ReadUInt8(); break;
      case 4: r.valueR = buffer.ReadUInt8(); break;
      case 5: ReadByteList(buffer, r.listC); break;
      case 6: ReadByteList(buffer, r.listD); break;
      case 7:
        // Runs parallel to listA and takes its length from it, so opcode 1 must come first;
        // otherwise no bytes are read here. The stored byte is one higher than the value, which
        // lets 0 stand for -1.
        r.listB.assign(r.listA.size(), 0);
        for (int32_t& v : r.listB) v = static_cast<int32_t>(buffer.ReadUInt8()) - 1;
        break;
      default: break;
    }
  }
  return Finished(buffer, std::move(record));
}

std::unique_ptr<SettingsGroup7> DecodeSettingsGroup7(ByteBuffer& buffer) {
  auto record = std::make_unique<SettingsGroup7>();
  SettingsGroup7& r = *record;
  for (uint8_t op; (op = buffer.ReadUInt8()) != 0 && !buffer.Failed();) {
    // Opcodes 1 to 7 fill conditions 0 to 6; the first four use a different encoding from the last
    // three.
    if (op >= 1 && op <= 4) {
      r.conditions[op - 1] = ReadCondition(buffer);
    } else if (op >= 5 && op <= 7) {
      r.conditions[op - 1] = FlagCondition::Read(buffer);
    } else if (op >= 8 && op <= 10) {
      // Read and dropped, only to bring the stream to the next opcode.
      ReadCondition(buffer);
    } else if (op == 11) {
      r.flag = 1;
    } else if (op == 12) {
      r.firstValue = static_cast<int32_t>(buffer.ReadUInt32());
    } else if (op == 13) {
      r.secondValue = static_cast<int32_t>(buffer.ReadUInt32());
    }
  }
  return Finished(buffer, std::move(record));
}

// Builds the records of opcode 1 on the threshold tables of opcode 2. Tables must come first in
// the stream, because a record keeps a pointer to its table and may compute a threshold from it at
// once.
std::unique_ptr<SettingsGroup9> DecodeSettingsGroup9(ByteBuffer& buffer) {
  auto record = std::make_unique<SettingsGroup9>();
  SettingsGroup9& r = *record;
  bool ok = true;
  for (uint8_t op; ok && (op = buffer.ReadUInt8()) != 0 && !buffer.Failed();) {
    if (op == 1) {
      const uint32_t n = buffer.ReadUInt8();
      r.records.assign(n, {});
      for (uint32_t i = 0; i < n && ok && !buffer.Failed(); ++i) {
        SettingsGroup9::Progression p;
        p.slot = buffer.ReadUInt8();
        p.limit = buffer.ReadUInt16();
        const uint8_t flags = buffer.ReadUInt8();
        // The optional bytes are present only when their flag is set, and must be read in this
        // order. Flags 11 bring a cap and a base byte but no table index, so the default table
        // applies.
        const int32_t cap = (flags & 2) != 0 ? buffer.ReadUInt8() : 0;
        const uint32_t tableIndex = (flags & 4) != 0 ? buffer.ReadUInt8() : 0;
        p.base = (flags & 8) != 0 ? static_cast<int8_t>(buffer.ReadUInt8()) : 1;
        p.marked = buffer.ReadUInt8() == 1 ? 1 : 0;
        // A slot or table outside its array names nothing: the file is malformed.
        if (p.slot >= n || ((flags & 4) != 0 && tableIndex >= r.tables.size())) {
          ok = false;
          break;
        }
        // The pointer stays good when the record is handed over, since only the unique_ptr moves
        // and not the object holding the tables. Copying the record would leave the copy pointing
        // into the original.
        p.table = (flags & 4) != 0 ? &r.tables[tableIndex] : &DefaultThresholdTable();
        p.capped = flags & 1;
        if (p.capped != 0) {
          p.cap = cap;
          // Counts the steps from the base to the lower of cap and limit. Cap 3, limit 99 and base
          // 1 give c = 2, so the default table yields 174 and capThreshold 1740.
          const uint32_t c = std::min(static_cast<uint32_t>(cap), p.limit) - static_cast<uint32_t>(p.base);
          const size_t length = p.table->size();
          // No steps or an empty table give 0; a count beyond the table uses its last entry.
          p.capThreshold = c == 0 || length == 0
                               ? 0
                               : static_cast<int32_t>(10 * (*p.table)[std::min<size_t>(c, length) - 1]);
        }
        // Stored by slot, not by reading order. A slot the file does not name keeps its default
        // record, and a repeated one takes the later values.
        r.records[p.slot] = p;
      }
    } else if (op == 2) {
      const uint32_t m = buffer.ReadUInt8();
      // Records point into the tables: the array is made once.
      if (!r.records.empty()) {
        ok = false;
        break;
      }
      // Each table starts as a copy of the default, so the file lists only those that differ.
      r.tables.assign(m, DefaultThresholdTable());
      for (;;) {
        const uint8_t t = buffer.ReadUInt8();
        // 255 ends the list and therefore cannot be a table index.
        if (buffer.Failed() || t == 255) break;
        const uint32_t k = buffer.ReadUInt16();
        // The size is checked against the remaining bytes, 4 per entry, before the table is
        // allocated.
        if (t >= m || uint64_t{k} * 4 > buffer.Remaining()) {
          ok = false;
          break;
        }
        r.tables[t].assign(k, 0);
        for (uint32_t i = 0; i < k; ++i) r.tables[t][i] = buffer.ReadUInt32();
      }
    }
  }
  return Finished(buffer, std::move(record), ok);
}

std::unique_ptr<SettingsGroup10> DecodeSettingsGroup10(ByteBuffer& buffer) {
  auto record = std::make_unique<SettingsGroup10>();
  SettingsGroup10& r = *record;
  bool ok = true;
  for (uint8_t op; ok && (op = buffer.ReadUInt8()) != 0 && !buffer.Failed();) {
    switch (op) {
      case 1: r.valueS = static_cast<int32_t>(buffer.ReadUInt32()); break;
      case 2: r.colourT = RotateLeft8(buffer.ReadUInt32()); break;
      case 3: r.colourU = RotateLeft8(buffer.ReadUInt32()); break;
      case 4: r.valueV = buffer.ReadUInt8(); break;
      case 5: r.valueW = buffer.ReadUInt8(); break;
      case 6: r.valueX = static_cast<int32_t>(buffer.ReadUInt32()); break;
      case 7: r.colourY = RotateLeft8(buffer.ReadUInt32()); break;
      default:
        // Opcodes 8 to 99 fall through here without reading anything.
        if (op >= 100) {
          const int32_t d = op - 100;
          // Turns the opcode's column-wise order into rows of five cells: opcode 100 goes to cell
          // 0, 101 to cell 5, 108 to cell 1 and 113 to cell 26.
          const int32_t cell = (d % 8) * 5 + d / 8;
          const int32_t value = buffer.ReadUInt16();
          if (cell >= SettingsGroup10::kCells) {
            ok = false;  // a cell outside the table
          } else {
            r.cells[cell] = value;
          }
        }
        break;
    }
  }
  return Finished(buffer, std::move(record), ok);
}

bool SettingsArchiveLoader::Accept(uint32_t group, const ByteBuffer& bytes, uint32_t fileCount) {
  ByteBuffer file;
  if (!FileOf(bytes, fileCount, 0, file)) return false;
  file.SetPosition(0);
  // Shared by all record types. The slot changes only after a full decode, and the generation
  // rises after the change, so a differing number tells a reader that some record was replaced.
  auto store = [this](auto& slot, auto decoded) {
    if (!decoded) return false;
    slot = std::move(decoded);
    ++records_.generation;
    return true;
  };
  switch (group) {
    case 1: return store(records_.group1, DecodeSettingsGroup1(file));
    case 3: return store(records_.group3, DecodeSettingsGroup3(file));
    case 4: return store(records_.group4, DecodeSettingsGroup4(file));
    case 6: return store(records_.group6, DecodeSettingsGroup6(file));
    case 7: return store(records_.group7, DecodeSettingsGroup7(file));
    case 9: return store(records_.group9, DecodeSettingsGroup9(file));
    case 10: return store(records_.group10, DecodeSettingsGroup10(file));
    case 12: return store(records_.group12, DecodeSettingsGroup12(file));
    // Answering false would have the base class count and report the group as malformed.
    default: return true;  // no settings in this group
  }
}

}  // namespace hlx
