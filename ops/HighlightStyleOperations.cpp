// The entity highlight styles scripts read and change: a style's mode and
// its two colours (0..255 per channel to scripts, 0.0..1.0 in the table).
#include <cmath>
#include <cstdint>

#include "ops/ClientStateOperations.h"
#include "scene/actors/HighlightStyleTable.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

// The style at the index; null for an index outside 0..7 (negative ones
// too), which the operations answer with a script error.
HighlightStyle* HighlightStyleAt(int32_t index) {
  // A table bound by the host wins; without one the process-wide table is used, so scripts can
  // read and write styles before a host is bound. The pointer returned aims into that table, so
  // writes through it take effect in place.
  HighlightStyleTable* table = BoundClientStateHosts().highlightStyles;
  if (table == nullptr) table = &ProcessHighlightStyles();
  if (index < 0 || index >= HighlightStyleTable::kStyleCount) return nullptr;
  return &table->styles[index];
}

// Turns a stored channel into a script number by truncating: 0.5 gives 127.5 and answers 127. NaN,
// infinity and values outside the 32-bit range answer 0, because casting such a float to int is
// undefined in C++. There is no clamp to 255: a stored 2.0 reads as 510.
int32_t HighlightChannel(float value) {
  const float scaled = value * 255.0f;
  if (!std::isfinite(scaled) || scaled >= 2147483648.0f || scaled <= -2147483648.0f) return 0;
  return static_cast<int32_t>(scaled);
}

// Scripts push the index and then the mode, so the mode comes off first. Both are popped before
// the index is checked.
ScriptStatus SetHighlightStyleMode(ScriptContext&, ScriptState& state) {
  const int32_t mode = state.PopInt();
  HighlightStyle* style = HighlightStyleAt(state.PopInt());
  if (style == nullptr) return RaiseScriptError();
  style->mode = mode;
  return ScriptStatus::Continue;
}

ScriptStatus GetHighlightStyleMode(ScriptContext&, ScriptState& state) {
  HighlightStyle* style = HighlightStyleAt(state.PopInt());
  if (style == nullptr) return RaiseScriptError();
  state.PushInt(style->mode);
  return ScriptStatus::Continue;
}

// Scripts push index, red, green, blue; the pops run backwards. Only the first colour is written
// here.
ScriptStatus SetHighlightStyleColour(ScriptContext&, ScriptState& state) {
  const int32_t blue = state.PopInt();
  const int32_t green = state.PopInt();
  const int32_t red = state.PopInt();
  HighlightStyle* style = HighlightStyleAt(state.PopInt());
  if (style == nullptr) return RaiseScriptError();
  constexpr float kScale = 1.0f / 255.0f;
  // 255 becomes about 1.0 and 0 becomes 0.0; numbers beyond 255 are stored above 1.0.
  style->colour[0] = static_cast<float>(red) * kScale;
  style->colour[1] = static_cast<float>(green) * kScale;
  style->colour[2] = static_cast<float>(blue) * kScale;
  return ScriptStatus::Continue;
}

// One body serves both colours, with the array chosen at compile time. Red is pushed first, so
// blue ends on top of the stack.
template <bool Second>
ScriptStatus GetHighlightStyleColour(ScriptContext&, ScriptState& state) {
  HighlightStyle* style = HighlightStyleAt(state.PopInt());
  if (style == nullptr) return RaiseScriptError();
  const float* colour = Second ? style->secondColour : style->colour;
  for (int32_t i = 0; i < 3; ++i) state.PushInt(HighlightChannel(colour[i]));
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterHighlightStyleOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::SetHighlightStyleMode, SetHighlightStyleMode);
  table.Register(ScriptOp::GetHighlightStyleMode, GetHighlightStyleMode);
  table.Register(ScriptOp::SetHighlightStyleColour, SetHighlightStyleColour);
  table.Register(ScriptOp::GetHighlightStyleColour, GetHighlightStyleColour<false>);
  table.Register(ScriptOp::GetHighlightStyleSecondColour, GetHighlightStyleColour<true>);
}

}  // namespace hlx
