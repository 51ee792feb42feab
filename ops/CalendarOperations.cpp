// Calendar and clock operations: the year and day number by the server's
// clock (the local clock corrected by the server offset), minutes by the
// computer's clock, conversions between day numbers, dates and minutes, the
// leap-year rule, and two texts the client keeps.
#include <cstdint>
#include <ctime>

#include "core/diag/UnboundNotice.h"
#include "ops/ClientStateOperations.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

// 27 February 2002 is day 11745 after 1 January 1970.
constexpr int64_t kCalendarEpochDay = 11745;
constexpr int64_t kCalendarDaySeconds = 86400;

// Before the client binds its clock: the computer's, with no server offset
// and no login texts. It says why once each time the clock is found unbound.
class ComputerClock final : public ClientClockSource {
 public:
  int64_t NowSeconds() override { return static_cast<int64_t>(std::time(nullptr)); }
  int64_t ServerTimeOffsetMs() override {
    SayUnbound();
    return 0;
  }
  void LoginReplyName(String& name) override {
    SayUnbound();
    name = String();
  }
  void TextParameter30(String& text) override {
    SayUnbound();
    text = String();
  }
  void Rearm() { notice_.Rearm(); }

 private:
  void SayUnbound() { notice_.Say(); }
  UnboundNotice notice_{__FILE__, __LINE__,
                        "client clock is not bound yet: dates use the computer's clock with no server offset, "
                        "the login texts are empty"};
};

ClientClockSource& CalendarClock() {
  static ComputerClock fallback;
  return BoundOrStandIn(BoundClientStateHosts().clock, fallback);
}

int64_t CalendarServerSeconds() {
  ClientClockSource& clock = CalendarClock();
  return clock.NowSeconds() + clock.ServerTimeOffsetMs() / 1000;
}

ScriptStatus GetCurrentYear(ScriptContext&, ScriptState& state) {
  const time_t seconds = static_cast<time_t>(CalendarServerSeconds());
  std::tm local{};
  // A time the C library cannot convert (not of this era) reads as 1970.
  state.PushInt(localtime_r(&seconds, &local) != nullptr ? local.tm_year + 1900 : 1970);
  return ScriptStatus::Continue;
}

ScriptStatus GetClockMinutes(ScriptContext&, ScriptState& state) {
  state.PushInt(static_cast<int32_t>(CalendarClock().NowSeconds() / 60));
  return ScriptStatus::Continue;
}

ScriptStatus GetCurrentDayNumber(ScriptContext&, ScriptState& state) {
  state.PushInt(static_cast<int32_t>(CalendarServerSeconds() / kCalendarDaySeconds - kCalendarEpochDay));
  return ScriptStatus::Continue;
}

ScriptStatus DayNumberToDate(ScriptContext&, ScriptState& state) {
  const int32_t day = state.PopInt();
  const time_t seconds = static_cast<time_t>((int64_t{day} + kCalendarEpochDay) * kCalendarDaySeconds);
  std::tm utc{};
  if (gmtime_r(&seconds, &utc) == nullptr) {
    state.PushInt(0);
    state.PushInt(0);
    state.PushInt(0);
    return ScriptStatus::Continue;
  }
  state.PushInt(utc.tm_mday);
  state.PushInt(utc.tm_mon);
  state.PushInt(utc.tm_year + 1900);
  return ScriptStatus::Continue;
}

ScriptStatus DateToDayNumber(ScriptContext&, ScriptState& state) {
  const int32_t year = state.PopInt();
  const int32_t month = state.PopInt();
  const int32_t dayOfMonth = state.PopInt();
  std::tm local{};
  local.tm_mday = dayOfMonth;
  local.tm_mon = month;
  local.tm_year = year - 1900;
  local.tm_hour = 12;
  local.tm_isdst = -1;
  int64_t t = static_cast<int64_t>(mktime(&local));
  // mktime worked in the local zone; noon there may be another day in UTC.
  const time_t asTime = static_cast<time_t>(t);
  std::tm utc{};
  if (gmtime_r(&asTime, &utc) != nullptr && utc.tm_mday != local.tm_mday) {
    if (local.tm_mon - utc.tm_mon == 1 || local.tm_mday - utc.tm_mday == 1 || local.tm_year - utc.tm_year == 1) {
      t += kCalendarDaySeconds;
    } else {
      t -= kCalendarDaySeconds;
    }
  }
  // Before 1970 the truncating division must round down instead.
  state.PushInt(static_cast<int32_t>(t / kCalendarDaySeconds - (year >= 1970 ? kCalendarEpochDay : kCalendarEpochDay + 1)));
  return ScriptStatus::Continue;
}

ScriptStatus IsLoginReplyName(ScriptContext&, ScriptState& state) {
  const String name(state.PopString());
  String reply;
  CalendarClock().LoginReplyName(reply);
  state.PushInt(name.View() == reply.View() ? 1 : 0);
  return ScriptStatus::Continue;
}

ScriptStatus GetTextParameter30(ScriptContext&, ScriptState& state) {
  String text;
  CalendarClock().TextParameter30(text);
  state.PushString(text);
  return ScriptStatus::Continue;
}

ScriptStatus DayNumberToMinutes(ScriptContext&, ScriptState& state) {
  const uint32_t day = static_cast<uint32_t>(state.PopInt());
  state.PushInt(static_cast<int32_t>(day * 1440u + 16912800u));
  return ScriptStatus::Continue;
}

ScriptStatus IsLeapYear(ScriptContext&, ScriptState& state) {
  const int32_t year = state.PopInt();
  bool leap;
  if (year < 0) {
    leap = (year & 3) == 3;
  } else if (year < 1582) {
    leap = year % 4 == 0;
  } else {
    leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  }
  state.PushInt(leap ? 1 : 0);
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterCalendarOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::GetCurrentYear, GetCurrentYear);
  table.Register(ScriptOp::GetClockMinutes, GetClockMinutes);
  table.Register(ScriptOp::GetCurrentDayNumber, GetCurrentDayNumber);
  table.Register(ScriptOp::DayNumberToDate, DayNumberToDate);
  table.Register(ScriptOp::DateToDayNumber, DateToDayNumber);
  table.Register(ScriptOp::IsLoginReplyName, IsLoginReplyName);
  table.Register(ScriptOp::GetTextParameter30, GetTextParameter30);
  table.Register(ScriptOp::DayNumberToMinutes, DayNumberToMinutes);
  table.Register(ScriptOp::IsLeapYear, IsLeapYear);
}

}  // namespace hlx
