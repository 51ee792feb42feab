// Trigonometry in 16384 units per turn, roots, powers, random integers and
// HSL colours. Floating-point results convert to int by truncation; a value
// that is not a number or does not fit 32 bits becomes -2147483648.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "script/vm/HslColourTable.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

constexpr double kAngleToRadians = 0.0003834951969714103;  // 2 pi / 16384
constexpr double kRadiansToAngle = 2607.594482421875;      // 16384 / 2 pi, as a float
constexpr double kScale = 16384.0;

int32_t ToInt(double value) {
  if (std::isnan(value) || value >= 2147483648.0 || value <= -2147483649.0) return INT_MIN;
  return static_cast<int32_t>(value);
}

ScriptStatus ArcTangentAngle(ScriptContext&, ScriptState& state) {
  const int32_t x = state.PopInt();
  const int32_t y = state.PopInt();
  double product = std::atan2(static_cast<double>(y), static_cast<double>(x)) * kRadiansToAngle;
  product += product > 0 ? 0.5 : (product < 0 ? -0.5 : 0.0);
  state.PushInt(static_cast<int32_t>(product) & 0x3fff);
  return ScriptStatus::Continue;
}

ScriptStatus CosineScaled(ScriptContext&, ScriptState& state) {
  const int32_t angle = state.PopInt() & 0x3fff;
  state.PushInt(static_cast<int32_t>(std::cos(angle * kAngleToRadians) * kScale));
  return ScriptStatus::Continue;
}

ScriptStatus SineScaled(ScriptContext&, ScriptState& state) {
  const int32_t angle = state.PopInt() & 0x3fff;
  state.PushInt(static_cast<int32_t>(std::sin(angle * kAngleToRadians) * kScale));
  return ScriptStatus::Continue;
}

ScriptStatus SquareRootInt(ScriptContext&, ScriptState& state) {
  const int32_t a = state.PopInt();
  state.PushInt(a < 0 ? INT_MIN : ToInt(std::sqrt(static_cast<double>(a))));
  return ScriptStatus::Continue;
}

ScriptStatus PowerInt(ScriptContext&, ScriptState& state) {
  const int32_t exponent = state.PopInt();
  const int32_t base = state.PopInt();
  state.PushInt(base == 0 ? 0 : ToInt(std::pow(static_cast<double>(base), static_cast<double>(exponent))));
  return ScriptStatus::Continue;
}

ScriptStatus RootInt(ScriptContext&, ScriptState& state) {
  const int32_t n = state.PopInt();
  const int32_t base = state.PopInt();
  const double b = base;
  int32_t result;
  if (base == 0) {
    result = 0;
  } else if (n == 0) {
    result = INT_MAX;
  } else if (n == 1) {
    result = base;
  } else if (base < 0 && n != 3) {
    result = INT_MIN;
  } else if (n == 2) {
    result = ToInt(std::sqrt(b));
  } else if (n == 3) {
    result = ToInt(std::cbrt(b));
  } else if (n == 4) {
    result = ToInt(std::sqrt(std::sqrt(b)));
  } else {
    const float inverse = 1.0f / static_cast<float>(n);
    result = ToInt(std::pow(b, static_cast<double>(inverse)));
  }
  state.PushInt(result);
  return ScriptStatus::Continue;
}

// trunc(range * 2^-31 * r) in single precision. For generator values close
// to 2^31 the product rounds up to `range`; the result is kept below it so
// that the instructions stay within the ranges they promise.
int32_t ScaledRandom(float range, int32_t highest) {
  const float product = range * 4.656612873077393e-10f * static_cast<float>(std::rand());
  const int32_t value = ToInt(product);
  return (highest >= 0 && value > highest) ? highest : value;
}

ScriptStatus RandomInclusive(ScriptContext&, ScriptState& state) {
  const int32_t n = state.PopInt();
  state.PushInt(ScaledRandom(static_cast<float>(n) + 1.0f, n));
  return ScriptStatus::Continue;
}

ScriptStatus RandomBelow(ScriptContext&, ScriptState& state) {
  const int32_t n = state.PopInt();
  state.PushInt(ScaledRandom(static_cast<float>(n), n >= 1 ? n - 1 : n));
  return ScriptStatus::Continue;
}

ScriptStatus HslToRgb(ScriptContext&, ScriptState& state) {
  // Only the 16 bits of a colour select an entry.
  state.PushInt(GetHslColourTable()[state.PopInt() & 0xFFFF]);
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterMathOperations(ScriptOpcodeTable& table) {
  using Op = ScriptOp;
  table.Register(Op::ArcTangentAngle, &ArcTangentAngle);
  table.Register(Op::CosineScaled, &CosineScaled);
  table.Register(Op::SineScaled, &SineScaled);
  table.Register(Op::SquareRootInt, &SquareRootInt);
  table.Register(Op::PowerInt, &PowerInt);
  table.Register(Op::RootInt, &RootInt);
  table.Register(Op::RandomInclusive, &RandomInclusive);
  table.Register(Op::RandomBelow, &RandomBelow);
  table.Register(Op::HslToRgb, &HslToRgb);
}

}  // namespace hlx
