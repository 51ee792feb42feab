/*
 * Writes a parameter value as single bytes in a layout chosen by tag. EncodedSize, Encode and
 * FitsBytes must agree on it, since EncodeChecked relies on all three.
 */
#include "render/params/ParamValue.h"

namespace hlx {
namespace {

bool FitsByte(int64_t v) { return v >= 0 && v <= 255; }

}  // namespace

uint64_t ParamValue::EncodedSize() const {
  switch (tag) {
    case 0:
      // Kind, minimum and count precede the ids, so two ids take 5 bytes.
      return ids.size() + 3;
    case 1:
      return 2;
    default:
      return ids.size() + 1;
  }
}

void ParamValue::Encode(ByteBuffer& writer) const {
  if (tag == 1) {
    writer.WriteUInt8(static_cast<uint32_t>(kind));
    writer.WriteUInt8(static_cast<uint32_t>(value));
    return;
  }
  if (tag == 0) {
    writer.WriteUInt8(static_cast<uint32_t>(kind));
    writer.WriteUInt8(static_cast<uint32_t>(minimum));
  }
  writer.WriteUInt8(static_cast<uint32_t>(ids.size()));
  for (int32_t id : ids) writer.WriteUInt8(static_cast<uint32_t>(id));
}

bool ParamValue::FitsBytes() const {
  if (tag == 1) return FitsByte(kind) && FitsByte(value);
  if (tag == 0 && !(FitsByte(kind) && FitsByte(minimum))) return false;
  // The count is one byte too, so 256 ids are refused.
  if (!FitsByte(static_cast<int64_t>(ids.size()))) return false;
  for (int32_t id : ids) {
    if (!FitsByte(id)) return false;
  }
  return true;
}

bool ParamValue::EncodeChecked(ByteBuffer& writer) const {
  // Position is checked first so the subtraction cannot go below zero; on refusal nothing is
  // written.
  if (!FitsBytes() || writer.Position() > writer.Capacity() ||
      EncodedSize() > writer.Capacity() - writer.Position()) {
    return false;
  }
  Encode(writer);
  return true;
}

}  // namespace hlx
