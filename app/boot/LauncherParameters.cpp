/*
 * Turns the launcher's flat key and value list into typed slots. The reader walks the numbers from
 * 0 up, takes each one's type from the member table, finds its value by the number's decimal text
 * and stores it in the slot array or table pointer for that type. The derived flags come last
 * because they are computed from what that walk stored.
 */
#include "app/boot/LauncherParameters.h"

#include <cstdlib>

#include "app/InitParams.h"

namespace hlx {

namespace {
using T = ParameterType;
}  // namespace

// Numbers 1 to 57 each stand here once. Lookup goes by number, so the order has no effect on
// reading. A dropped entry would leave a zeroed element at the end, which would match number 0 as
// an Int.
const ParameterMember LauncherParameters::kMembers[kParameterCount - 1] = {
    {24, T::Bool}, {25, T::Environment}, {4, T::Int},   {5, T::Game},    {26, T::Bool},  {27, T::Int},
    {45, T::Int},  {46, T::Int},         {11, T::Int},  {1, T::Int},     {2, T::Int},    {3, T::Text},
    {47, T::Int},  {48, T::Int},         {6, T::Language}, {7, T::Int},  {8, T::Bool},   {9, T::Text},
    {10, T::Text}, {12, T::Bool},        {13, T::Bool}, {14, T::Bool},   {15, T::Text},  {16, T::Text},
    {17, T::Bool}, {18, T::Int},         {34, T::Int},  {19, T::Text},   {20, T::Bool},  {21, T::Text},
    {22, T::Text}, {23, T::Bool},        {28, T::Int},  {29, T::Text},   {30, T::Text},  {31, T::Int},
    {32, T::Text}, {33, T::Text},        {35, T::Text}, {36, T::Text},   {37, T::Text},  {38, T::Int},
    {41, T::Int},  {42, T::Int},         {49, T::Text}, {50, T::Int},    {43, T::Int},   {44, T::Int},
    {39, T::Bool}, {40, T::Text},        {51, T::Int},  {52, T::Int},    {53, T::Text},  {54, T::Text},
    {55, T::Text}, {56, T::Text},        {57, T::Int},
};

namespace {

// Base-10 leading digits (after blanks and a sign), as the C library reads
// them; no digits give 0. Kept to 32 bits.
int32_t ReadInt(const std::string& text) { return static_cast<int32_t>(std::strtoll(text.c_str(), nullptr, 10)); }

// Linear search of the table. Number 0 has no entry and gives null, which makes the reader skip
// it.
const ParameterMember* MemberOf(int32_t number) {
  for (const ParameterMember& member : LauncherParameters::kMembers) {
    if (member.number == number) return &member;
  }
  return nullptr;
}

}  // namespace

std::string FindArgument(const ArgumentList& arguments, const std::string& key) {
  const std::vector<std::string>& texts = arguments.texts;
  if (texts.size() < 3) return std::string();
  // Stepping by two compares keys only, so a value that looks like a key is passed over: in exe,
  // 5, 27, 27, 1 the key 27 matches at position 3 and gives 1.
  for (size_t i = 1; i + 1 < texts.size(); i += 2) {
    if (texts[i] == key) return texts[i + 1];
  }
  return std::string();
}

bool ReadLauncherParameters(LauncherParameters& parameters, const ArgumentList& arguments) {
  for (int32_t count = 0; count < LauncherParameters::kParameterCount; ++count) {
    const ParameterMember* member = MemberOf(count);
    if (member == nullptr) continue;
    // A missing key yields an empty text, so a second read resets that slot to 0, false or empty
    // instead of keeping the earlier value.
    const std::string value = FindArgument(arguments, std::to_string(count));
    switch (member->type) {
      case ParameterType::Int: parameters.ints[count] = ReadInt(value); break;
      // Only the exact text "true" counts; "1" and "True" give false.
      case ParameterType::Bool: parameters.bools[count] = value == "true"; break;
      case ParameterType::Text: parameters.texts[count] = value; break;
      case ParameterType::Environment: parameters.environment = EnvironmentByValue(ReadInt(value)); break;
      case ParameterType::Game: parameters.game = GameByValue(ReadInt(value)); break;
      case ParameterType::Language: parameters.language = LanguageByValue(ReadInt(value)); break;
    }
  }
  // The launcher's pair is found wherever it stands, as the application finds it.
  const size_t launcherPair = FindArgumentPair(arguments.texts, LauncherParameters::kLauncherKey);
  const std::string launcher = launcherPair < arguments.texts.size() ? arguments.texts[launcherPair + 1] : std::string();
  // Read as base 16, so "1F" becomes 31. Unlike the numbered slots, an absent or empty value keeps
  // the previous id.
  if (!launcher.empty()) parameters.launcherId = std::strtoull(launcher.c_str(), nullptr, 16);
  const std::string xxx = FindArgument(arguments, LauncherParameters::kXxxKey);
  if (!xxx.empty()) parameters.xxx = xxx == "1";
  const std::string& address = parameters.texts[LauncherParameters::kServerAddress];
  parameters.https = address.find(LauncherParameters::kHttpsMarker) != std::string::npos;
  parameters.complete = parameters.ints[LauncherParameters::kEndpointANumber] != 0 && !address.empty() &&
                        parameters.game != nullptr && parameters.environment != nullptr &&
                        parameters.language != nullptr;
  return parameters.complete;
}

}  // namespace hlx
