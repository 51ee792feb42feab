/*
 * Builds one line of text from either the waiting selection's verb and name or the option menu's
 * top entry, then appends the count of further entries.
 */
#include "interface/ComponentClientServices.h"

namespace hlx {

std::string BuildMouseOverText(const MouseOverMenu* menu, bool targeting, const std::string& verb,
                               const std::string& name) {
  const int32_t n = menu != nullptr ? menu->EntryCount() : 0;
  const std::string separator = menu != nullptr ? menu->SeparatorText() : std::string(" ");
  std::string text;
  if (targeting && n <= 1) {
    text = verb + separator + name + " ->";
  } else {
    MenuEntryText top;
    if (menu != nullptr && menu->TopEntry(top)) {
      text = top.verb;
      if (!top.target.empty()) text += " " + top.target;
      if (!top.extra.empty()) text += " " + top.extra;
      for (int32_t icon : top.icons) text += separator + "<sprite=" + std::to_string(icon) + ">";
    }
  }
  // n above 2 implies a menu, since a null menu counts as 0. Five entries give " / 3" before the
  // menu's own text.
  if (n > 2) text += "<col=ffffff> / " + std::to_string(static_cast<uint32_t>(n - 2)) + menu->MoreOptionsText();
  return text;
}

}  // namespace hlx
