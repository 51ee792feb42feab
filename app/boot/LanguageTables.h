// LanguageTables: the process-wide tables of server environments, display
// languages and games.
//
// Plain constant data made before the entry point and never changed: rows and
// tokens are referred to by pointer and compared by identity. Nothing owns or
// frees them; every thread reads them without a lock.
#pragma once

#include <cstdint>

namespace hlx {

struct ServerEnvironment {
  int32_t value;
};

struct DisplayLanguage {
  int32_t Id;
  const char* Code;                       // lower case
  const ServerEnvironment* Environment;   // offered in the default environment only for token 0
  const char* Region;                     // upper case
};

struct GameInfo {
  int32_t Id;
  const char* Title;
  const char* Key;
};

inline constexpr int32_t kServerEnvironmentCount = 11;
inline constexpr int32_t kDisplayLanguageCount = 7;
inline constexpr int32_t kGameCount = 5;
inline constexpr const char* kLanguageVariable = "LANG";

extern const ServerEnvironment kServerEnvironments[kServerEnvironmentCount];
extern const DisplayLanguage kDisplayLanguages[kDisplayLanguageCount];
extern const GameInfo kGames[kGameCount];

// Rows by launcher value; null when the value has no row (the launcher may
// name values beyond the tables: such a value counts as absent).
const ServerEnvironment* EnvironmentByValue(int32_t value);
const DisplayLanguage* LanguageByValue(int32_t value);
const GameInfo* GameByValue(int32_t value);

// The first row whose code equals the text exactly and which is offered in
// the default environment; row 0 when none is.
const DisplayLanguage& FindOfferedLanguage(const char* text);

// The language of the launcher-configuration download: the value of "LANG"
// (null: unset) cut before its first "." and looked up as above.
const DisplayLanguage& LanguageFromLocale(const char* lang);
const DisplayLanguage& LanguageFromEnvironment();

}  // namespace hlx
