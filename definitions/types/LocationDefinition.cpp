/*
 * Decodes a location's opcodes into members and then settles the values that depend on several of
 * them. Less common opcodes write to a separate attachment record, made on first use, so a
 * location without them carries none. Operands for that record are read into locals first and
 * stored only if the buffer has not failed. PostDecode must run after the last opcode, because it
 * replaces -1 markers, applies the content restriction and lets some flags override others.
 */
#include "definitions/types/LocationDefinition.h"

#include "core/memory/FixedPool.h"
#include "definitions/types/CharacterDefinition.h"

namespace hlx {

namespace {
// Makes a raw 128 a scale of 1.0 and a raw 64 a scale of 0.5.
constexpr float kScaleUnit = 0.0078125f;  // 1/128
float Thousandths(uint32_t v) { return static_cast<float>(v) * 0.001f; }
}  // namespace

LocationDefinition::LocationDefinition(DefinitionProvider* provider, int32_t id) : Definition(provider, id) {
  // Slot 5 holds the examine text. The text opcodes write only slots 0 to 4, so it lasts until
  // PostDecode.
  optionTexts[5] = ExamineTextOf(provider);
}

// Returns the record, acquiring it from the pool on the first call; later opcodes add to the same
// one. Since calling this creates the record, callers with operands test the buffer first.
LocationAttachment& LocationDefinition::Attachment() {
  if (!attachment) attachment = FixedPool<LocationAttachment, LocationAttachment::kPoolSlots>::Acquire();
  if (attachment) return *attachment;
  // No memory for the record: the opcode writes into a scratch record and
  // the decode answers Failed.
  thread_local LocationAttachment scratch;
  return scratch;
}

const AssetStatus& LocationDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  switch (opcode) {
    case 1: {
      const uint32_t n = buffer.ReadUInt8();
      if (!HasBytes(buffer, uint64_t{n} * 2)) break;
      // The two lists run in parallel: modelIds[i] belongs to modelTypes[i], so they must keep the
      // same length.
      modelTypes.assign(n, 0);
      modelIds.assign(n, {});
      for (uint32_t i = 0; i < n && !buffer.Failed(); ++i) {
        modelTypes[i] = buffer.ReadUInt8();
        ReadSmart32List(buffer, modelIds[i]);
      }
      break;
    }
    case 2: buffer.ReadGameString(name); break;
    case 14: value14 = buffer.ReadUInt8(); break;
    case 15: value15 = buffer.ReadUInt8(); break;
    case 17: value17 = 0; flag18 = false; break;
    case 18: flag18 = false; break;
    case 19: value19 = buffer.ReadUInt8(); break;
    // Opcodes 21, 81, 93, 94, 95 and 162 all set mode, and the last one in the stream wins. 21 and
    // 94 carry no operand and leave modeValue as it was.
    case 21: mode = 1; break;
    case 22: flag22 = true; break;
    case 24: {
      const int32_t v = buffer.ReadSmart32();
      // A reference of -1 leaves the list untouched; any other id replaces it with a single entry.
      if (v != -1) weightedIds.assign(1, WeightedId{v, 100});
      break;
    }
    case 27: value17 = 1; break;
    case 28: value28 = static_cast<uint16_t>(buffer.ReadUInt8() * 4); break;
    // A signed byte around a middle of 64: a raw 246 is -10 and gives 54. The range is -64 to 191.
    case 29: lightness = static_cast<int16_t>(static_cast<int8_t>(buffer.ReadUInt8()) + 64); break;
    case 30: case 31: case 32: case 33: case 34: buffer.ReadGameString(optionTexts[opcode - 30]); break;
    case 39: value39 = static_cast<int16_t>(static_cast<int8_t>(buffer.ReadUInt8()) * 5); break;
    case 40: ReadU16Pairs(buffer, recolourSource, recolourDestination); break;
    case 41: ReadU16Pairs(buffer, retextureSource, retextureDestination); break;
    case 42: ReadByteList(buffer, byteList42); break;
    case 44: DecodeSlotMap(buffer.ReadUInt16(), int32_t{-1}, slotMapA); break;
    case 45: DecodeSlotMap(buffer.ReadUInt16(), int32_t{-1}, slotMapB); break;
    case 62: flag62 = true; break;
    case 65: scaleX = static_cast<float>(buffer.ReadUInt16()) * kScaleUnit; break;
    case 66: scaleY = static_cast<float>(buffer.ReadUInt16()) * kScaleUnit; break;
    case 67: scaleZ = static_cast<float>(buffer.ReadUInt16()) * kScaleUnit; break;
    case 69: flag69 = buffer.ReadUInt8() == 1; break;
    case 70: offsetX = static_cast<float>(static_cast<int16_t>(buffer.ReadUInt16()) * 4); break;
    // This axis is flipped, unlike the other two: a raw 10 gives -40.0 here but 40.0 for offsetX
    // and offsetZ.
    case 71: offsetY = static_cast<float>(static_cast<int16_t>(buffer.ReadUInt16()) * -4); break;
    case 72: offsetZ = static_cast<float>(static_cast<int16_t>(buffer.ReadUInt16()) * 4); break;
    case 73: flag73 = true; break;
    case 74: flag74 = true; break;
    case 75: value75 = buffer.ReadUInt8(); break;
    case 77: ReadTransform(buffer, false, true, transformVarBitId, transformVariableId, transformList); break;
    case 78: {
      const int32_t value = buffer.ReadUInt16();
      const int32_t byte = buffer.ReadUInt8();
      if (buffer.Failed()) break;
      LocationAttachment& a = Attachment();
      a.value78 = value;
      // Opcode 79 writes the same member, so the later of the two decides it.
      a.value7879Byte = byte;
      break;
    }
    case 79: {
      const int32_t a79 = buffer.ReadUInt16();
      const int32_t b79 = buffer.ReadUInt16();
      const int32_t c = buffer.ReadUInt8();
      std::vector<int32_t> list;
      ReadU16List(buffer, list);
      if (buffer.Failed()) break;
      LocationAttachment& a = Attachment();
      a.values79 = {a79, b79};
      a.value7879Byte = c;
      a.list79 = std::move(list);
      break;
    }
    case 81: mode = 2; modeValue = buffer.ReadUInt8() * 256; break;
    case 82: flag82 = true; break;
    case 88: flag88 = false; break;
    case 89: flag89 = false; break;
    case 91: flag91 = true; break;
    case 92: ReadTransform(buffer, true, true, transformVarBitId, transformVariableId, transformList); break;
    case 93: mode = 3; modeValue = buffer.ReadUInt16(); break;
    case 94: mode = 4; break;
    // Signed here, so a raw 65535 gives -1, while opcode 93 keeps it as 65535.
    case 95: mode = 5; modeValue = static_cast<int16_t>(buffer.ReadUInt16()); break;
    case 97: flag97 = true; break;
    case 98: flag98 = true; break;
    case 101: value101 = buffer.ReadUInt8(); break;
    case 102: value102 = buffer.ReadUInt16(); break;
    case 104: {
      const int32_t v = buffer.ReadUInt8();
      if (!buffer.Failed()) Attachment().value104 = v;
      break;
    }
    case 105: flag105 = true; break;
    case 106: {
      const uint32_t n = buffer.ReadUInt8();
      if (!HasBytes(buffer, uint64_t{n} * 3)) break;
      weightedIds.assign(n, WeightedId{0, 0});
      uint32_t sum = 0;
      for (uint32_t i = 0; i < n; ++i) {
        weightedIds[i].id = buffer.ReadSmart32();
        weightedIds[i].weight = buffer.ReadUInt8();
        sum += weightedIds[i].weight;
      }
      // A sum of 0 would divide by zero: the weights stay as read.
      if (sum != 0) {
        // Scales the weights to a total of about 65535. Weights 1 and 3 become 16383 and 49151;
        // rounding down can leave the total slightly short, here 65534. The largest product, 255 *
        // 65535, still fits 32 bits.
        for (WeightedId& w : weightedIds) w.weight = w.weight * 65535u / sum;
      }
      break;
    }
    case 107: value107 = buffer.ReadUInt16(); break;
    case 150: case 151: case 152: case 153: case 154: {
      // Shares slots 0 to 4 with opcodes 30 to 34. The text is read even when content is not
      // allowed, so the buffer moves past it; the slot is then emptied, including any text an
      // earlier opcode put there.
      String& text = optionTexts[opcode - 150];
      buffer.ReadGameString(text);
      if (!ContentAllowed(Provider())) text = String();
      break;
    }
    case 160: ReadU16List(buffer, valueList160); break;
    case 162: mode = 3; modeValue = static_cast<int32_t>(buffer.ReadUInt32()); break;
    case 163: for (uint8_t& b : tint) b = buffer.ReadUInt8(); break;
    case 164: case 165: case 166:
      values164[opcode - 164] = static_cast<float>(static_cast<int16_t>(buffer.ReadUInt16()));
      break;
    case 167: value167 = buffer.ReadUInt16(); break;
    // The operand is read and dropped, so that the next opcode starts at the right byte.
    case 170: case 171: buffer.ReadSignedSmart(); break;
    case 173: {
      const int32_t a173 = buffer.ReadUInt16();
      const int32_t b173 = buffer.ReadUInt16();
      if (!buffer.Failed()) Attachment().values173 = {a173, b173};
      break;
    }
    case 178: {
      const int32_t v = buffer.ReadUInt8();
      if (!buffer.Failed()) Attachment().value178 = v;
      break;
    }
    case 179: Attachment().flag179 = true; break;
    case 186: value186 = buffer.ReadUInt8(); break;
    case 188: flag188 = true; break;
    case 189: flag189 = true; break;
    case 190: case 191: case 192: case 193: case 194: case 195:
      // The first of these opcodes makes all six slots, with -1 for those not given; a 16-bit read
      // can't produce -1.
      if (values190.empty()) values190.assign(6, -1);
      values190[opcode - 190] = buffer.ReadUInt16();
      break;
    case 196: value196 = buffer.ReadUInt8(); break;
    case 197: value197 = buffer.ReadUInt8(); break;
    case 198: flag198 = true; break;
    case 199: flag199 = false; break;
    case 200: flag200 = true; break;
    case 201: boundingBox = std::make_unique<BoundingBox>(ReadBoundingBox(buffer)); break;
    case 202: value202 = buffer.ReadUInt8(); break;
    case 249: DecodeParams(buffer); break;
    case 250: {
      const int32_t v = buffer.ReadUInt8();
      if (!buffer.Failed()) Attachment().value250 = v;
      break;
    }
    case 251: {
      const bool v = buffer.ReadUInt8() == 1;
      if (!buffer.Failed()) Attachment().flag251 = v;
      break;
    }
    case 252: case 255: {
      const float a = buffer.ReadUInt16();
      const float b = buffer.ReadUInt16();
      // The third value is stored in thousandths: a raw 1500 gives 1.5. The first two are whole
      // numbers.
      const float c = Thousandths(buffer.ReadUInt16());
      if (buffer.Failed()) break;
      (opcode == 252 ? Attachment().values252 : Attachment().values255) = {a, b, c};
      break;
    }
    case 253: {
      const int32_t v = buffer.ReadUInt8();
      if (!buffer.Failed()) Attachment().value253 = v;
      break;
    }
    case 254: {
      const bool v = buffer.ReadUInt8() == 1;
      if (!buffer.Failed()) Attachment().flag254 = v;
      break;
    }
    default: break;
  }
  // Lists the opcodes that write to the record; a new one that calls Attachment must be added
  // here, or a failed allocation would go unreported. The test also answers Failed when a short
  // read kept the first such opcode from making the record.
  if (opcode >= 250 || opcode == 78 || opcode == 79 || opcode == 104 || opcode == 173 || opcode == 178 ||
      opcode == 179) {
    if (!attachment) return kAssetFailed;  // no memory for the record
  }
  return kAssetDone;
}

// The order of the steps matters, since later ones overwrite members that earlier ones read. Only
// slots 0 to 4 count as option texts; the examine text in slot 5 is judged apart.
void LocationDefinition::PostDecode() {
  bool anyText = false;
  for (size_t i = 0; i < 5; ++i) anyText = anyText || !optionTexts[i].IsEmpty();
  bool skipStep2 = false;
  // The opcode stores 0 to 255, so -1 can only mean that no value was read. It then becomes 1 for
  // a sole model of type 10 or for any option text, otherwise 0.
  if (value19 == -1) {
    value19 = modelTypes.size() == 1 && modelTypes[0] == 10 ? 1 : 0;
    if (anyText) {
      value19 = 1;
      flag188 = true;
      skipStep2 = true;
    }
  }
  if (!skipStep2 && (value19 > 0 || value186 == 0)) flag188 = true;
  // Must come before the flag74 step, which clears value17: with value17 at 1 and flag74 set,
  // value75 becomes 1 and value17 ends at 0.
  if (value75 == -1) value75 = value17 != 0 ? 1 : 0;
  if (!ContentAllowed(Provider()) && flag91) {
    valueList160.clear();
    // Empties the examine text as well, so the examineOnly step below is passed over and that
    // member keeps its value.
    for (String& text : optionTexts) text = String();
    anyText = false;
  }
  // True when the examine text is the only text left.
  if (!optionTexts[5].IsEmpty()) examineOnly = !anyText;
  // Applied last, so it overrides opcodes 17, 18 and 27 wherever they stood in the stream.
  if (flag74) {
    value17 = 0;
    flag18 = true;
  }
}

}  // namespace hlx
