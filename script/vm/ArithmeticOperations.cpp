// Integer arithmetic and bit operations of the script library. Arithmetic
// wraps modulo 2^32 (computed on unsigned values, so nothing overflows);
// shift amounts and bit numbers count modulo 32. A zero divisor is a script
// error, and the one quotient that does not fit 32 bits (-2147483648 / -1)
// wraps to -2147483648 with remainder 0 instead of trapping.
#include <bit>
#include <climits>
#include <cstdint>

#include "script/vm/HotOperations.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

// Wrap and U move a value between signed and unsigned with its bits unchanged; the sums between
// them are done unsigned, where wrapping is defined.
int32_t Wrap(uint32_t value) { return static_cast<int32_t>(value); }
uint32_t U(int32_t value) { return static_cast<uint32_t>(value); }

// C++ division truncates toward zero, so -7 / 2 gives -3, and Remainder gives -1 to match. Both
// need a nonzero b, which their callers test first.
int32_t Quotient(int32_t a, int32_t b) { return (a == INT_MIN && b == -1) ? INT_MIN : a / b; }
int32_t Remainder(int32_t a, int32_t b) { return (a == INT_MIN && b == -1) ? 0 : a % b; }

// The mask of bits lo..hi placed at lo: a width of 32 (or 0) gives none.
// Script values are arbitrary, so the width is computed in unsigned
// arithmetic, where it wraps instead of overflowing.
uint32_t RangeMask(int32_t lo, int32_t hi) {
  // Bits 4 to 7 give width 4, so 15 is shifted up by 4 and the mask is 240.
  const uint32_t width = (U(hi) - U(lo) + 1u) & 31u;
  return ((1u << width) - 1u) << (U(lo) & 31u);
}

// Turns a plain function of two ints into a script operation. Such a function can only return a
// value, so operations that may raise a script error are written out by hand below.
template <int32_t (*F)(int32_t, int32_t)>
constexpr ScriptOperation Binary = &hot::BinaryInt<F>;

constexpr auto Add = &hot::WrappingAdd;
constexpr auto Subtract = &hot::WrappingSubtract;
// 65536 * 65536 wraps to 0.
int32_t Multiply(int32_t a, int32_t b) { return Wrap(U(a) * U(b)); }
int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t Or(int32_t a, int32_t b) { return a | b; }
int32_t And(int32_t a, int32_t b) { return a & b; }
// Bit 33 counts as bit 1, so setting it in 0 gives 2; setting bit 31 gives -2147483648.
int32_t SetBitOf(int32_t word, int32_t bit) { return Wrap(U(word) | (1u << (U(bit) & 31u))); }
int32_t ClearBitOf(int32_t word, int32_t bit) { return Wrap(U(word) & ~(1u << (U(bit) & 31u))); }
int32_t ToggleBitOf(int32_t word, int32_t bit) { return Wrap(U(word) ^ (1u << (U(bit) & 31u))); }
int32_t TestBitOf(int32_t word, int32_t bit) { return (U(word) >> (U(bit) & 31u)) & 1u; }

// The divisor is on top of the stack. Both operands are popped before the zero test, so an error
// consumes them too and pushes nothing.
ScriptStatus DivideInts(ScriptContext&, ScriptState& state) {
  const int32_t b = state.PopInt();
  const int32_t a = state.PopInt();
  if (b == 0) return RaiseScriptError();
  state.PushInt(Quotient(a, b));
  return ScriptStatus::Continue;
}

// The result takes the sign of the dividend: -7 and 3 give -1.
ScriptStatus RemainderInts(ScriptContext&, ScriptState& state) {
  const int32_t b = state.PopInt();
  const int32_t a = state.PopInt();
  if (b == 0) return RaiseScriptError();
  state.PushInt(Remainder(a, b));
  return ScriptStatus::Continue;
}

// Scripts push x, then the divisor, then y. For 50, 100, 30 the result is 50 * 30 / 100 = 15. The
// 64-bit product lets 1000000 * 1000000 / 1000000 come out exact.
ScriptStatus MultiplyThenDivide(ScriptContext&, ScriptState& state) {
  const int32_t y = state.PopInt();
  const int32_t d = state.PopInt();
  const int32_t x = state.PopInt();
  if (d == 0) return RaiseScriptError();
  // |x * y| < 2^62, so the 64-bit quotient never overflows.
  const int64_t quotient = (int64_t{x} * int64_t{y}) / d;
  // Only the low 32 bits of the quotient are kept, so a larger one wraps.
  state.PushInt(Wrap(static_cast<uint32_t>(static_cast<uint64_t>(quotient))));
  return ScriptStatus::Continue;
}

// Finds the value at x on the line through (x0, y0) and (x1, y1). From (0, 0) to (10, 100), x = 3
// gives 300 / 10 = 30, and x = 12 gives 120, since x is not clamped to the interval.
ScriptStatus InterpolateInt(ScriptContext&, ScriptState& state) {
  const int32_t x = state.PopInt();
  const int32_t x1 = state.PopInt();
  const int32_t x0 = state.PopInt();
  const int32_t y1 = state.PopInt();
  const int32_t y0 = state.PopInt();
  if (x0 == x1) return RaiseScriptError();
  // Unlike in MultiplyThenDivide, this product wraps at 32 bits before the division.
  const int32_t product = Wrap((U(x) - U(x0)) * (U(y1) - U(y0)));
  state.PushInt(Add(y0, Quotient(product, Subtract(x1, x0))));
  return ScriptStatus::Continue;
}

// 200 plus 15 percent is 200 + 3000 / 100 = 230. The division truncates toward zero, so 50 with -5
// percent gives 50 - 2 = 48; the product wraps before it is divided.
ScriptStatus AddPercent(ScriptContext&, ScriptState& state) {
  const int32_t percent = state.PopInt();
  const int32_t base = state.PopInt();
  state.PushInt(Add(base, Multiply(base, percent) / 100));
  return ScriptStatus::Continue;
}

// Negating in unsigned arithmetic leaves -2147483648 as it is, the one input whose result stays
// negative.
ScriptStatus AbsInt(ScriptContext&, ScriptState& state) {
  const int32_t a = state.PopInt();
  state.PushInt(a < 0 ? Wrap(0u - U(a)) : a);
  return ScriptStatus::Continue;
}

ScriptStatus BitwiseNot(ScriptContext&, ScriptState& state) {
  state.PushInt(~state.PopInt());
  return ScriptStatus::Continue;
}

// std::popcount takes unsigned types only; -1 counts as 32 set bits.
ScriptStatus CountSetBits(ScriptContext&, ScriptState& state) {
  state.PushInt(std::popcount(U(state.PopInt())));
  return ScriptStatus::Continue;
}

// Setting bits 4 to 7 in 0 gives 240. The range 0 to 31 leaves the word unchanged, because
// RangeMask is then empty.
ScriptStatus SetBitRange(ScriptContext&, ScriptState& state) {
  const int32_t hi = state.PopInt();
  const int32_t lo = state.PopInt();
  const int32_t word = state.PopInt();
  state.PushInt(Wrap(U(word) | RangeMask(lo, hi)));
  return ScriptStatus::Continue;
}

// Clearing bits 4 to 7 in 255 leaves 15; the mask follows the same rules as in SetBitRange.
ScriptStatus ClearBitRange(ScriptContext&, ScriptState& state) {
  const int32_t hi = state.PopInt();
  const int32_t lo = state.PopInt();
  const int32_t word = state.PopInt();
  state.PushInt(Wrap(U(word) & ~RangeMask(lo, hi)));
  return ScriptStatus::Continue;
}

// Shifts the bits above hi out at the top, then brings lo down to bit 0 with zeros filling in. For
// 43981 and bits 4 to 7 the shifts are 24 and 28 and the result is 12. The range 0 to 31 makes
// both shifts 0 and returns the whole word.
ScriptStatus GetBitRange(ScriptContext&, ScriptState& state) {
  const int32_t hi = state.PopInt();
  const int32_t lo = state.PopInt();
  const int32_t word = state.PopInt();
  const uint32_t left = (31u - U(hi)) & 31u;
  const uint32_t right = (31u - U(hi) + U(lo)) & 31u;
  state.PushInt(Wrap((U(word) << left) >> right));
  return ScriptStatus::Continue;
}

ScriptStatus InsertBitRange(ScriptContext&, ScriptState& state) {
  const int32_t hi = state.PopInt();
  const int32_t lo = state.PopInt();
  const int32_t value = state.PopInt();
  const int32_t word = state.PopInt();
  const uint32_t width = (U(hi) - U(lo) + 1u) & 31u;
  const int32_t mask = Wrap((1u << width) - 1u);
  // A value too large for the field is capped, not cut to its low bits: in bits 4 to 7, 20 becomes
  // 15 and is stored as 240, while 5 is stored as 80. The width is at most 31, so the mask is
  // never negative and the signed comparison holds.
  const int32_t inserted = value < mask ? value : mask;
  const uint32_t shift = U(lo) & 31u;
  state.PushInt(Wrap((U(word) & ~(U(mask) << shift)) | (U(inserted) << shift)));
  return ScriptStatus::Continue;
}

}  // namespace

// The operations above are local to this unit and reach the interpreter through the table; a new
// one needs its own line here.
void RegisterArithmeticOperations(ScriptOpcodeTable& table) {
  using Op = ScriptOp;
  table.Register(Op::AddInts, Binary<Add>);
  table.Register(Op::SubtractInts, Binary<Subtract>);
  table.Register(Op::MultiplyInts, Binary<Multiply>);
  table.Register(Op::DivideInts, &DivideInts);
  table.Register(Op::RemainderInts, &RemainderInts);
  table.Register(Op::MultiplyThenDivide, &MultiplyThenDivide);
  table.Register(Op::InterpolateInt, &InterpolateInt);
  table.Register(Op::AddPercent, &AddPercent);
  table.Register(Op::MaxInt, Binary<Max>);
  table.Register(Op::MinInt, Binary<Min>);
  table.Register(Op::AbsInt, &AbsInt);
  table.Register(Op::BitwiseOr, Binary<Or>);
  table.Register(Op::BitwiseAnd, Binary<And>);
  table.Register(Op::BitwiseNot, &BitwiseNot);
  table.Register(Op::SetBit, Binary<SetBitOf>);
  table.Register(Op::ClearBit, Binary<ClearBitOf>);
  table.Register(Op::ToggleBit, Binary<ToggleBitOf>);
  table.Register(Op::TestBit, Binary<TestBitOf>);
  table.Register(Op::CountSetBits, &CountSetBits);
  table.Register(Op::SetBitRange, &SetBitRange);
  table.Register(Op::ClearBitRange, &ClearBitRange);
  table.Register(Op::GetBitRange, &GetBitRange);
  table.Register(Op::InsertBitRange, &InsertBitRange);
}

}  // namespace hlx
