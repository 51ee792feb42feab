// Packed coordinates (x bits 0-13, y bits 14-27, level from bit 28) and
// position values (level, x, height, z in 1/512 tile units) held on the
// string stack.
#include <climits>
#include <cmath>
#include <cstdint>

#include "core/containers/TypedValue.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

// A power of two, so the float holds it exactly and multiplying by it matches the division by 512
// in GetLocalPlayerCoord.
constexpr float kTileScale = 0.001953125f;  // 1/512

// Rounds toward zero (3.9 gives 3, -0.5 gives 0). NaN and values outside int32_t are caught first,
// because converting them is undefined in C++; they all yield 0x80000000.
uint32_t Truncate(float value) {
  if (std::isnan(value) || value >= 2147483648.0f || value < -2147483648.0f) return 0x80000000u;
  return static_cast<uint32_t>(static_cast<int32_t>(value));
}

template <int32_t (*Field)(uint32_t)>
ScriptStatus CoordField(ScriptContext&, ScriptState& state) {
  state.PushInt(Field(static_cast<uint32_t>(state.PopInt())));
  return ScriptStatus::Continue;
}

// The fields are taken from an unsigned value, so the level's shift brings in zeros: coordinate -1
// gives 16383, 16383 and level 15, never a negative level.
int32_t CoordX(uint32_t coord) { return static_cast<int32_t>(coord & 0x3fff); }
int32_t CoordY(uint32_t coord) { return static_cast<int32_t>((coord >> 14) & 0x3fff); }
int32_t CoordLevel(uint32_t coord) { return static_cast<int32_t>(coord >> 28); }

ScriptStatus PositionToCoord(ScriptContext&, ScriptState& state) {
  const ValuePoint p = state.PopPosition();
  // The z tile goes into the low 14 bits and the x tile above it. Level 1, x 1024, z 512 become
  // tiles 2 and 1, packed as 268468225. Nothing is masked, so the fields stay apart only while
  // tiles are within 0 to 16383.
  const uint32_t coord = (static_cast<uint32_t>(p.w) << 28) | Truncate(p.z * kTileScale) |
                         (Truncate(p.x * kTileScale) << 14);
  state.PushInt(static_cast<int32_t>(coord));
  return ScriptStatus::Continue;
}

ScriptStatus MovePosition(ScriptContext&, ScriptState& state) {
  const int32_t dz = state.PopInt();
  const int32_t dy = state.PopInt();
  const int32_t dx = state.PopInt();
  const int32_t dlevel = state.PopInt();
  ValuePoint p = state.PopPosition();
  // After a stack fault nothing is changed or pushed back.
  if (state.stackFault) return ScriptStatus::Continue;
  // Added as unsigned so that an extreme level wraps instead of overflowing a signed int, which is
  // undefined.
  p.w = static_cast<int32_t>(static_cast<uint32_t>(p.w) + static_cast<uint32_t>(dlevel));
  // The offsets are in position units, not tiles: a dx of 512 moves one tile.
  p.x += static_cast<float>(dx);
  p.y += static_cast<float>(dy);
  p.z += static_cast<float>(dz);
  state.PushPosition(p);  // back into the slot it came from
  return ScriptStatus::Continue;
}

ScriptStatus GetPositionLevel(ScriptContext&, ScriptState& state) {
  state.PushInt(state.PopPosition().w);
  return ScriptStatus::Continue;
}

template <float ValuePoint::*Axis>
ScriptStatus GetPositionAxis(ScriptContext&, ScriptState& state) {
  // The result stays in 1/512 tile units: 1300.7 gives 1300, not tile 2.
  state.PushInt(static_cast<int32_t>(Truncate(state.PopPosition().*Axis)));
  return ScriptStatus::Continue;
}

ScriptStatus GetLocalPlayerPosition(ScriptContext& context, ScriptState& state) {
  // Level -1 with zero axes is what the script gets when there is no local player or it reports no
  // position.
  ValuePoint p{-1, 0.0f, 0.0f, 0.0f};
  int32_t level = 0;
  float x = 0, y = 0, z = 0;
  if (context.localPlayer != nullptr && context.localPlayer->GetPosition(level, x, y, z)) p = ValuePoint{level, x, y, z};
  state.PushPosition(p);
  return ScriptStatus::Continue;
}

ScriptStatus GetLocalPlayerCoord(ScriptContext& context, ScriptState& state) {
  int32_t level = 0;
  float x = 0, y = 0, z = 0;
  if (context.localPlayer == nullptr || !context.localPlayer->GetPosition(level, x, y, z)) {
    state.PushInt(-1);
    return ScriptStatus::Continue;
  }
  // Same layout as in PositionToCoord; the height y plays no part.
  const uint32_t coord = (static_cast<uint32_t>(level) << 28) | (Truncate(x / 512.0f) << 14) | Truncate(z / 512.0f);
  state.PushInt(static_cast<int32_t>(coord));
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterPositionOperations(ScriptOpcodeTable& table) {
  using Op = ScriptOp;
  table.Register(Op::GetCoordX, &CoordField<&CoordX>);
  table.Register(Op::GetCoordY, &CoordField<&CoordY>);
  table.Register(Op::GetCoordLevel, &CoordField<&CoordLevel>);
  table.Register(Op::PositionToCoord, &PositionToCoord);
  table.Register(Op::MovePosition, &MovePosition);
  table.Register(Op::GetPositionLevel, &GetPositionLevel);
  // The member pointer selects the axis at compile time; y is the height.
  table.Register(Op::GetPositionX, &GetPositionAxis<&ValuePoint::x>);
  table.Register(Op::GetPositionY, &GetPositionAxis<&ValuePoint::y>);
  table.Register(Op::GetPositionZ, &GetPositionAxis<&ValuePoint::z>);
  table.Register(Op::GetLocalPlayerPosition, &GetLocalPlayerPosition);
  table.Register(Op::GetLocalPlayerCoord, &GetLocalPlayerCoord);
}

}  // namespace hlx
