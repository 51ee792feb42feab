// ScriptContext: what script operations reach of the rest of the client.
//
// Every operation receives the context and the running ScriptState. The
// context holds the services the machine and its library use, each behind a
// small interface that a higher layer implements (the application wires
// them at start-up): the script cache, the variable stores bound as domains,
// fonts for text measuring, the local player, error reports, the component
// property registry, the sign-in operations and the client-state hosts of
// ScriptClientHosts.h. A missing service (null)
// makes the operations that need it answer their neutral value, as before
// login.
// The context does not own the services. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/text/String.h"
#include "script/vm/ScriptClientHosts.h"
#include "script/vm/ScriptStatus.h"

namespace hlx {

class CrashReport;
class ScriptCache;
class VariableStorage;

// Where error reports of failed runs go.
class ScriptReportSink {
 public:
  virtual ~ScriptReportSink() = default;
  // A failed run on the main thread; the stack may be null.
  virtual void ReportScriptError(const char* text, const NativeCallStack* stack) = 0;
  // A fault inside an operation: called inside the crash signal handler, so
  // it must keep to async-signal-safe work (no allocation, lock or network).
  virtual void ReportScriptCrash(const char* text, const CrashReport& report) = 0;
};

// A font's 32-bit metric and its four byte metrics, in the font's order.
struct ScriptFontMetrics {
  int32_t metric = 0;
  uint8_t bytes[4] = {0, 0, 0, 0};
};

// A loaded font, as the text layer measures with it (markup honoured).
class ScriptFont {
 public:
  virtual ~ScriptFont() = default;
  virtual ScriptFontMetrics Metrics() const = 0;
  virtual int32_t MeasureTextWidth(const StringBase& text) const = 0;
  // The lines of the text broken for a width, as a text component shows them.
  virtual void BreakLines(const StringBase& text, int32_t width, std::vector<String>& lines) const = 0;
  // The widest line's width, 0 without lines.
  virtual int32_t MeasureLines(const std::vector<String>& lines) const {
    int32_t widest = 0;
    for (const String& line : lines) {
      const int32_t width = MeasureTextWidth(line);
      if (width > widest) widest = width;
    }
    return widest;
  }
};

enum class FontLookup : uint8_t { Ready, Pending, Missing };

class ScriptFontSource {
 public:
  virtual ~ScriptFontSource() = default;
  // Pending while the font's data is still loading; Missing when there is no
  // such font.
  virtual FontLookup GetFont(int32_t fontId, const ScriptFont*& font) = 0;
};

// The logged-in player, as the library instructions see it.
class ScriptLocalPlayer {
 public:
  virtual ~ScriptLocalPlayer() = default;
  // The appearance flag (entity's appearance record, else the record's own).
  virtual int32_t AppearanceFlag() const = 0;
  // The entity's level and position; false when there is no entity.
  virtual bool GetPosition(int32_t& level, float& x, float& y, float& z) const = 0;
};

// The registry of component properties that server packets and scripts both
// set: a script write of a client variable ends the server's record of it.
class ScriptPropertyRegistry {
 public:
  virtual ~ScriptPropertyRegistry() = default;
  virtual void EndProperty(int32_t kind, int32_t id) = 0;
};

// The sign-in operations of the login screens: the application's login
// controller, token store and account appeal behind them.
class ScriptSignIn {
 public:
  virtual ~ScriptSignIn() = default;
  // The login option (a provider, or a world selection), the authenticator
  // code text and the trust flag, as the login screen pushes them.
  virtual void StartTokenLogin(int32_t option, const std::string& code, bool trust) = 0;
  // Forgets the stored login and the tokens, then leaves the world.
  virtual void SignOut() = 0;
  // Forgets the stored login and the tokens; the player stays where he is.
  virtual void ForgetLogin() = 0;
  virtual int32_t SocialSignInState() = 0;
  // False while the appeal runs (the operation suspends and asks again);
  // true with its outcome.
  virtual bool RequestAccountAppeal(const std::string& password, int32_t& outcome) = 0;
  // Writes the remembered login name and account to the "login" values.
  virtual void SaveLoginFields() = 0;
  // As SaveLoginFields where the client does not keep its login, then ends
  // the time in the world.
  virtual void SaveLoginFieldsAndWorldLogin() = 0;
  // A direct login of the kind (1 lobby, 2 world) for this account name.
  virtual void StartDirectLogin(int32_t kind, const std::string& name, bool flag) = 0;
  // The value the login points the scripts at.
  virtual int32_t LoginPointedValue() const = 0;
};

// The member group, which the server creates, replaces and removes: its
// own variables while a group exists, else null. A run binds them as
// domain 9 when it starts.
class ScriptMemberGroup {
 public:
  virtual ~ScriptMemberGroup() = default;
  virtual VariableStorage* Variables() = 0;
};

struct ScriptContext {
  // Display language ids.
  static constexpr int32_t kLanguageEnglish = 0;
  static constexpr int32_t kLanguageFrench = 2;

  ScriptCache* scriptCache = nullptr;
  ScriptReportSink* reports = nullptr;
  VariableStorage* playerVariables = nullptr;       // domain 0
  VariableStorage* clientVariables = nullptr;       // domain 2
  VariableStorage* serverVariables = nullptr;       // domain 6, once the server attaches it
  ScriptMemberGroup* memberGroup = nullptr;         // domain 9, while it holds a group
  ScriptFontSource* fonts = nullptr;
  ScriptLocalPlayer* localPlayer = nullptr;         // null before login
  ScriptPropertyRegistry* componentProperties = nullptr;
  ScriptSignIn* signIn = nullptr;                   // null: the sign-in operations do nothing
  ScriptItemContainers* itemContainers = nullptr;
  ScriptRequestSender* requests = nullptr;          // null: requests are not sent
  ScriptLoginHost* login = nullptr;
  ScriptMiniMenuHost* miniMenu = nullptr;
  ScriptInterfaceHost* interfaces = nullptr;
  ScriptMemberGroupQueries* memberGroupQueries = nullptr;
  ScriptClientValues* clientValues = nullptr;
  int32_t displayLanguage = kLanguageEnglish;
};

}  // namespace hlx
