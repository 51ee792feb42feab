// LauncherParameters: the launcher's numbered parameters "0" to "57" read
// into typed members, and the ArgumentList they are read from.
//
// The record owns its texts; the environment, game and language members point
// into the constant tables of LanguageTables and own nothing. Every member
// keeps its parameter number; callers read a member by that number. Main
// thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/boot/LanguageTables.h"

namespace hlx {

// The program name, then key, value, key, value...: the command line as
// given, or "dummy_exe" and the parameters of a downloaded configuration.
struct ArgumentList {
  std::vector<std::string> texts;
};

enum class ParameterType : uint8_t { Int, Bool, Text, Environment, Game, Language };

struct ParameterMember {
  int32_t number;
  ParameterType type;
};

class LauncherParameters {
 public:
  static constexpr int32_t kParameterCount = 58;  // "0" to "57"; 0 names no member
  static constexpr const char* kLauncherKey = "launcher";
  static constexpr const char* kXxxKey = "xxx";
  static constexpr const char* kHttpsMarker = "https://";
  static constexpr int32_t kEndpointANumber = 27;
  static constexpr int32_t kServerAddress = 35;
  static constexpr int32_t kWebBaseAddress = 40;  // the game's web pages (error pages)
  static constexpr int32_t kEnvironment = 25;
  static constexpr int32_t kGame = 5;
  static constexpr int32_t kLanguage = 6;

  // The members in record order with their types.
  static const ParameterMember kMembers[kParameterCount - 1];

  int32_t Int(int32_t number) const { return ints[Slot(number)]; }
  bool Bool(int32_t number) const { return bools[Slot(number)]; }
  const std::string& Text(int32_t number) const { return texts[Slot(number)]; }
  const ServerEnvironment* Environment() const { return environment; }
  const GameInfo* Game() const { return game; }
  const DisplayLanguage* Language() const { return language; }

  uint64_t launcherId = 0;
  bool xxx = false;
  bool https = false;
  bool complete = false;

 private:
  friend bool ReadLauncherParameters(LauncherParameters& parameters, const ArgumentList& arguments);
  static int32_t Slot(int32_t number) { return number >= 0 && number < kParameterCount ? number : 0; }

  int32_t ints[kParameterCount] = {};
  bool bools[kParameterCount] = {};
  std::string texts[kParameterCount];
  const ServerEnvironment* environment = &kServerEnvironments[0];
  const GameInfo* game = &kGames[0];
  const DisplayLanguage* language = &kDisplayLanguages[0];
};

// The value after the first key at positions 1, 3, 5... that has a text
// after it; empty when none (or when the list has fewer than three texts).
std::string FindArgument(const ArgumentList& arguments, const std::string& key);

// Overwrites every member from the list, then the launcher id and "xxx" flag
// when their keys are present, then the HTTPS and complete flags. Answers
// complete: endpoint A's number is not 0, the server address is not empty and
// the environment, game and language rows are set. Environment, game or
// language values without a row leave their member unset.
bool ReadLauncherParameters(LauncherParameters& parameters, const ArgumentList& arguments);

}  // namespace hlx
