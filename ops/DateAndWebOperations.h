// DateAndWebOperations: the script operations that format dates of game
// events in the display language (local time zone), open a page of the
// game's web site in the desktop browser, and two that only consume their
// operands.
//
// The page opener is bound once by the application: it receives the path,
// builds the address under the game's own web host and opens it through the
// checked opener that starts the browser without a shell. Unbound, a page
// opens nowhere. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace hlx {

class ScriptOpcodeTable;

// The date texts: minutes since 1970 (date and time), or a day number whose
// day 0 is 27 February 2002 (date only), for a display language.
std::string FormatScriptDateTime(int32_t minutes, int32_t language);
std::string FormatScriptDayNumber(int32_t day, int32_t language);

void BindWebPageOpener(std::function<void(const std::string& path)> opener);
void RegisterDateAndWebOperations(ScriptOpcodeTable& table);

}  // namespace hlx
