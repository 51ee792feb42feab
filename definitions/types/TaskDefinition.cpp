/*
 * Decodes a task definition and decides whether the task is complete. DecodeOpcode fills the
 * members, PostDecode then supplies a missing second text, and IsComplete later compares the two
 * threshold lists with a variable store. Variables and bit fields are resolved through the
 * provider's manager on each call, so the task holds only their ids.
 */
#include "definitions/types/TaskDefinition.h"

#include "definitions/DefinitionManager.h"
#include "definitions/types/VariableDefinitions.h"

namespace hlx {

namespace {

void ReadThresholds(ByteBuffer& buffer, std::vector<TaskDefinition::Threshold>& list) {
  const uint32_t n = buffer.ReadUInt8();
  // Sized up front from a one-byte count, so at most 255 entries. If the buffer fails midway, the
  // list keeps its full length and the entries not reached stay zero.
  list.assign(n, {});
  for (uint32_t i = 0; i < n && !buffer.Failed(); ++i) {
    list[i].id = buffer.ReadUInt16();
    list[i].b = static_cast<int32_t>(buffer.ReadUInt32());
    list[i].c = static_cast<int32_t>(buffer.ReadUInt32());
  }
}

void ReadRecords(ByteBuffer& buffer, std::vector<TaskDefinition::Record>& list) {
  const uint32_t n = buffer.ReadUInt8();
  // Cleared before resizing because resize alone would keep the records, texts included, of an
  // earlier opcode.
  list.clear();
  list.resize(n);
  for (uint32_t i = 0; i < n && !buffer.Failed(); ++i) {
    list[i].a = static_cast<int32_t>(buffer.ReadUInt32());
    list[i].b = static_cast<int32_t>(buffer.ReadUInt32());
    list[i].c = static_cast<int32_t>(buffer.ReadUInt32());
    buffer.ReadGameString(list[i].text);
  }
}

}  // namespace

const AssetStatus& TaskDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  switch (opcode) {
    case 1: buffer.ReadString(text1, true); break;
    case 2: buffer.ReadString(text2, true); break;
    case 3: ReadThresholds(buffer, variableThresholds); break;
    case 4: ReadThresholds(buffer, varBitThresholds); break;
    case 5: value5 = buffer.ReadUInt16(); break;
    case 6: value6 = buffer.ReadUInt8(); break;
    case 7: value7 = buffer.ReadUInt8(); break;
    case 8: flag8 = true; break;
    case 9: points = buffer.ReadUInt8(); break;
    case 10: {
      const uint32_t n = buffer.ReadUInt8();
      // Preset to the same -1, 0, 0 that the single coordinate starts with, so entries a truncated
      // file never reaches do not look like position 0, 0, 0.
      coordinates.assign(n, Coord::Unpacked{-1, 0, 0});
      for (uint32_t i = 0; i < n && !buffer.Failed(); ++i) {
        coordinates[i] = Coord::Unpack(static_cast<int32_t>(buffer.ReadUInt32()));
      }
      break;
    }
    case 12: coordinate = Coord::Unpack(static_cast<int32_t>(buffer.ReadUInt32())); break;
    case 13: {
      const uint32_t n = buffer.ReadUInt8();
      valueList13.assign(n, 0);
      for (uint32_t i = 0; i < n && !buffer.Failed(); ++i) valueList13[i] = buffer.ReadUInt16();
      break;
    }
    case 14: {
      const uint32_t n = buffer.ReadUInt8();
      statRequirements.assign(n, {});
      for (uint32_t i = 0; i < n && !buffer.Failed(); ++i) {
        statRequirements[i].stat = buffer.ReadUInt8();
        statRequirements[i].minimum = buffer.ReadUInt8();
      }
      break;
    }
    case 15: value15 = buffer.ReadUInt16(); break;
    case 17: value17 = buffer.ReadSmart32(); break;
    case 18: ReadRecords(buffer, records18); break;
    case 19: ReadRecords(buffer, records19); break;
    case 249: DecodeParams(buffer); break;
    default: break;
  }
  return kAssetDone;
}

// Has to run after all opcodes, since text1 may come later in the file than the point where text2
// is found missing.
void TaskDefinition::PostDecode() {
  if (text2.IsEmpty()) text2 = text1;
}

// One reached threshold in either list is enough; they are alternatives, not joint conditions.
// Only c is compared, b plays no part. With c = 5, a value of 4 does not complete the task and 5
// does.
bool TaskDefinition::IsComplete(VariableDomainReader& store) const {
  DefinitionManager* manager = Provider() != nullptr ? Provider()->Manager() : nullptr;
  if (manager == nullptr) return false;
  const VariableDomainType* domain0 = FindVariableDomainType(0);
  for (const Threshold& t : variableThresholds) {
    DefinitionRef<VariableDefinition> variable = manager->FindVariable(domain0, t.id);
    // A definition that cannot be found counts as not reached, and the loop goes on to the next
    // threshold.
    if (variable && store.GetVariable(*variable) >= t.c) return true;
  }
  for (const Threshold& t : varBitThresholds) {
    DefinitionRef<VarBitDefinition> bits = StaticRefCast<VarBitDefinition>(manager->LookupPrimaryKind(t.id));
    if (bits && store.GetVarBit(*bits) >= t.c) return true;
  }
  return false;
}

}  // namespace hlx
