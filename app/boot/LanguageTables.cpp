/*
 * Holds the constant rows and finds them by position or by language code. The lookups by value use
 * the number as an index after a range check, so rows must stay in the order of their ids. The
 * locale path ends in an exact code comparison with row 0 as its fallback.
 */
#include "app/boot/LanguageTables.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace hlx {

const ServerEnvironment kServerEnvironments[kServerEnvironmentCount] = {
    {0}, {1}, {2}, {3}, {4}, {5}, {6}, {-1}, {-1}, {-1}, {10}};

const DisplayLanguage kDisplayLanguages[kDisplayLanguageCount] = {
    {0, "en", &kServerEnvironments[0], "GB"}, {1, "de", &kServerEnvironments[0], "DE"},
    {2, "fr", &kServerEnvironments[0], "FR"}, {3, "pt", &kServerEnvironments[0], "BR"},
    {4, "nl", &kServerEnvironments[3], "NL"}, {5, "es", &kServerEnvironments[3], "ES"},
    {6, "es-mx", &kServerEnvironments[3], "MX"},
};

const GameInfo kGames[kGameCount] = {
    {0, "Tamberlot", "tamberlot"}, {1, "EmberTide", "embertide"}, {2, "Brass Lantern", "brasslantern"},
    {3, "Gearforms", "gearforms"}, {4, "Sketchpad", "sketchpad"},
};

// The position decides, not the stored value: 8 returns the ninth row, which holds -1, while 11
// returns null.
const ServerEnvironment* EnvironmentByValue(int32_t value) {
  return value >= 0 && value < kServerEnvironmentCount ? &kServerEnvironments[value] : nullptr;
}

const DisplayLanguage* LanguageByValue(int32_t value) {
  return value >= 0 && value < kDisplayLanguageCount ? &kDisplayLanguages[value] : nullptr;
}

const GameInfo* GameByValue(int32_t value) { return value >= 0 && value < kGameCount ? &kGames[value] : nullptr; }

const DisplayLanguage& FindOfferedLanguage(const char* text) {
  for (const DisplayLanguage& row : kDisplayLanguages) {
    // Environments are compared by address: "fr" matches, but "nl" points at row 3 and so ends in
    // row 0.
    if (row.Environment == &kServerEnvironments[0] && std::strcmp(row.Code, text) == 0) return row;
  }
  return kDisplayLanguages[0];
}

const DisplayLanguage& LanguageFromLocale(const char* lang) {
  if (lang == nullptr) return kDisplayLanguages[0];
  // Without a dot strcspn gives the whole length; "de.UTF-8" becomes "de".
  const std::string cut(lang, std::strcspn(lang, "."));
  return FindOfferedLanguage(cut.c_str());
}

const DisplayLanguage& LanguageFromEnvironment() { return LanguageFromLocale(std::getenv(kLanguageVariable)); }

}  // namespace hlx
