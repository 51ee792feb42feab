// Owns: the login, member-group and client-value hosts (held by ClientMembers).
// Binds: the login controller, the member group and the client values to the script context.
// Order: member group and client values in step 7; the login host in step 16, after the login reply.
//
// The application's side of three of the script machine's client-state
// hosts: the login controller as the login instructions see it, the member
// group the game state holds, and the client values (stats, the account's
// values, the clipboard and the few process-wide values scripts set).
//
// ApplicationScriptLogin mirrors the controller's fields in the record the
// instructions read: Record() refreshes the mirror from the controller,
// every acting call and Commit() first hand the controller the fields an
// instruction changed (only those, so nothing the controller did meanwhile
// is overwritten). The few fields the controller has no place for (the
// request flag and the retry marker) live in the mirror only. Credentials
// pass through to the controller and are overwritten in every copy made here.
//
// ApplicationMemberGroupQueries rebuilds its view of the group on every
// question, so a group the server replaced or removed is never read.
//
// ApplicationClientValues keeps the process-wide values that no other part of
// the client holds yet (the mini-menu's option setting, the input setting,
// the loading screen's list and configuration, the client flag); the slot
// table is not filled by the server yet, so its instructions see empty slots.
//
// Ownership: the client init owns the hosts; they refer to the application's
// parts they read (ScriptClientStateParts), which outlive them. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "script/vm/ScriptClientHosts.h"

namespace hlx {

class ClientState;
class LoginHost;
class LoginReplyRecord;
class SteadyClock;
struct ClientGameProtocol;
struct ClientMembers;
struct ClientRendering;
struct ClientRunOptions;
struct ClientSignInSession;
struct ClientTickState;

// What the three hosts read of the client: the sign-in session (the login
// controller, the sign-in, the connections), the client state, the login
// host (the lobby step, the stored login values), the game protocol (the
// packet decoders, the game state's member group), the run options (the
// display language), the clock, the client init's objects (the slot grid,
// the loading box), the tick's stat table and the rendering part (the
// loading box).
struct ScriptClientStateParts {
  ClientSignInSession& session;
  const ClientState& clientState;
  LoginHost& loginHost;
  const ClientGameProtocol& protocol;
  const ClientRunOptions& runOptions;
  SteadyClock& clock;
  const std::unique_ptr<ClientMembers>& members;
  const ClientTickState& tickState;
  const ClientRendering& rendering;
};

class ApplicationScriptLogin final : public ScriptLoginHost {
 public:
  static constexpr int32_t kFirstGroupLanguages = 4;  // ids 0 to 3 form the first language group

  // reply: the pending lobby reply that a cancel clears (null: none).
  ApplicationScriptLogin(const ScriptClientStateParts& parts, LoginReplyRecord* reply) : parts_(parts), reply_(reply) {}

  ScriptLoginRecord& Record() override;
  void Commit() override { Push(); }
  int32_t ClientState() override;
  bool LobbyRequestInProgress() override;
  bool HasSignInToken() override;
  void DirectLogin(int32_t mode, const StringBase& name, const StringBase& password, const StringBase& code,
                   bool flag) override;
  void LoginWithToken(const StringBase& code, bool flag) override;
  void WorldLoginWithToken(const StringBase& code, bool flag) override;
  void ClearCredentials() override;
  void ResetConnection() override;
  void Cancel() override;
  void ClearPendingLobbyReply() override;
  int32_t ConnectionRetryWord() override;
  void SetConnectionRetryWord(int32_t value) override;
  bool ReadLoginName(const std::string& key, String& name) override;
  std::string LoginNameKey() override;
  bool SecondLanguageGroup() override;
  int32_t LaunchKind() override;

 private:
  void Pull();  // controller -> mirror and snapshot
  void Push();  // the mirror's changes since the snapshot -> controller

  const ScriptClientStateParts parts_;
  LoginReplyRecord* reply_;
  ScriptLoginRecord mirror_;
  ScriptLoginRecord snapshot_;  // the controller's fields as last pulled or pushed
};

class ApplicationMemberGroupQueries final : public ScriptMemberGroupQueries {
 public:
  explicit ApplicationMemberGroupQueries(const ScriptClientStateParts& parts) : parts_(parts) {}
  const ScriptGroupRecord* Group() override;
  void MemberVariable(int32_t member, const ScriptVariable& variable, TypedValue& value) override;
  uint64_t NowMs() override;
  int64_t LocalPlayerTimeOffset() override;

 private:
  const ScriptClientStateParts parts_;
  ScriptGroupRecord view_;
};

class ApplicationClientValues final : public ScriptClientValues {
 public:
  static constexpr int32_t kSlotRows = 8;
  static constexpr int32_t kSlotsPerRow = 8;

  explicit ApplicationClientValues(const ScriptClientStateParts& parts) : parts_(parts) {}
  bool Slot(int32_t row, int32_t slot, ScriptSlotRecord& record) override;
  bool Stat(int32_t stat, ScriptStatRecord& record) override;
  bool MembersWorld() override;
  int32_t LocalPlayerIndex() override;
  void ClipboardText(String& text) override;
  int32_t MenuOptionSetting() override { return menuOptionSetting; }
  void SetMenuOptionSetting(int32_t value) override { menuOptionSetting = value; }
  void SetInputSetting(int64_t value) override { inputSetting = value; }
  int32_t LoginBlockValue() override;
  void ClearClientFlagA() override { clientFlagA = false; }
  void ConfigureLoadingScreenList(int32_t selection, bool loadingFlag, int32_t steps) override;
  void ConfigureLoadingScreen(const int32_t values[11]) override;

  // The process-wide values scripts set, read by their subsystems.
  int32_t menuOptionSetting = 0;
  int64_t inputSetting = 0;
  bool clientFlagA = true;
  int32_t loadingSelection = -1;
  int32_t loadingEntryId = -1;  // the entry id the selection is compared with
  bool loadingFlag = false;
  int32_t loadingSteps = 1;
  int32_t loadingConfig[11] = {};
  bool loadingConfigReady = false;

 private:
  const ScriptClientStateParts parts_;
};

}  // namespace hlx
