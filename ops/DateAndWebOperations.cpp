/*
 * Formats dates for scripts and hands web page paths to the application. The date handlers pop a
 * number, pass it with the context's display language to the two public formatters and push the
 * text; the formatters convert their unit to seconds and share one layout routine. The page opener
 * is process-wide state that starts empty.
 */
#include "ops/DateAndWebOperations.h"

#include <ctime>
#include <string>
#include <utility>

#include "core/containers/SmallContainers.h"
#include "core/text/String.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

constexpr int32_t kDateLanguageBrazilian = 3;
constexpr int64_t kDateDayZero = 11745;  // 27 February 2002, in days since 1970

std::function<void(const std::string&)> gWebPageOpener;

std::string FormatScriptDate(int64_t seconds, int32_t language, bool withTime) {
  if (language == kDateLanguageBrazilian) {
    String out;
    FormatLocalTime(out, seconds, String(std::string_view(withTime ? "%d/%m/%y %H:%M" : "%d/%m/%y")));
    return std::string(out.View());
  }
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return {};
  char buffer[256];
  const size_t n = std::strftime(buffer, sizeof buffer, withTime ? "%d-%b-%Y %H:%M" : "%d-%b-%Y", &local);
  // The length returned by strftime bounds the text; it is 0 when the result does not fit, which
  // gives an empty string instead of undefined buffer contents.
  return std::string(buffer, n);
}

ScriptStatus FormatDateTime(ScriptContext& context, ScriptState& state) {
  const int32_t minutes = state.PopInt();
  state.PushString(String(std::string_view(FormatScriptDateTime(minutes, context.displayLanguage))));
  return ScriptStatus::Continue;
}

ScriptStatus FormatDayNumber(ScriptContext& context, ScriptState& state) {
  const int32_t day = state.PopInt();
  state.PushString(String(std::string_view(FormatScriptDayNumber(day, context.displayLanguage))));
  return ScriptStatus::Continue;
}

ScriptStatus OpenWebPage(ScriptContext&, ScriptState& state) {
  state.PopInt();  // not used
  const std::string path(state.PopString().View());
  // Calling an empty std::function throws, so without an opener the operands are consumed and
  // nothing else happens.
  if (gWebPageOpener) gWebPageOpener(path);
  return ScriptStatus::Continue;
}

ScriptStatus NoEffectServiceUrl(ScriptContext&, ScriptState&) { return ScriptStatus::Continue; }

ScriptStatus DiscardTwoIntsAndText(ScriptContext&, ScriptState& state) {
  state.PopInt();
  state.PopInt();
  state.PopValue();
  return ScriptStatus::Continue;
}

}  // namespace

std::string FormatScriptDateTime(int32_t minutes, int32_t language) {
  // Widened before multiplying, since 60 times a large minute count overflows 32 bits. 1440
  // minutes become 86400 seconds, one day after the epoch.
  return FormatScriptDate(int64_t{minutes} * 60, language, true);
}

std::string FormatScriptDayNumber(int32_t day, int32_t language) {
  // Day 1 becomes (1 + 11745) * 86400 = 1014854400 seconds, the start of 28 February 2002 in UTC;
  // the text is then laid out in local time.
  return FormatScriptDate((int64_t{day} + kDateDayZero) * 86400, language, false);
}

void BindWebPageOpener(std::function<void(const std::string& path)> opener) { gWebPageOpener = std::move(opener); }

void RegisterDateAndWebOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::FormatDateTime, FormatDateTime);
  table.Register(ScriptOp::FormatDayNumber, FormatDayNumber);
  table.Register(ScriptOp::OpenWebPage, OpenWebPage);
  table.Register(ScriptOp::NoEffectServiceUrl, NoEffectServiceUrl);
  table.Register(ScriptOp::DiscardTwoIntsAndText, DiscardTwoIntsAndText);
}

}  // namespace hlx
