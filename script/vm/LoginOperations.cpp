// Login operations: starting a lobby or world login with credentials or the
// held sign-in token, abandoning it, and reading the login controller's
// progress, result codes and a few values of the login screen. The login
// itself runs in the controller (ScriptLoginHost); these instructions start
// it and read its record.
//
// Credentials: the popped name, password and code stay in their string
// stack slots until pushed over, so every start instruction wipes those
// slots (bytes overwritten, then emptied) before it answers: no password
// remains on a stack after the instruction.
#include <cstdint>
#include <cstring>
#include <string>

#include "script/vm/ScriptContext.h"
#include "core/state/ClientStates.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

constexpr int32_t kLobbyMode = 1;
constexpr int32_t kWorldMode = 2;
constexpr int32_t kAdvanceFrom = 100;
constexpr int32_t kAdvanceTo = 110;

// Overwrites and empties the `count` slots just above the string stack's top.
void WipePoppedStrings(ScriptState& state, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const int32_t slot = state.stringStackSize + i;
    if (slot >= ScriptState::kStackSize) break;
    TypedValue& value = state.stringStack[slot];
    if (const String* text = value.GetString(); text != nullptr && text->Length() > 0) {
      // The value owns its text; the slot is not const.
      char* bytes = const_cast<String*>(text)->MutableData();
      volatile char* wipe = bytes;
      for (uint64_t k = 0; k < text->Length(); ++k) wipe[k] = 0;
    }
    value.Reset();
  }
}

bool MayStartLogin(ScriptLoginHost& login) {
  return login.Record().loginState == 0 && !login.LobbyRequestInProgress() &&
         (login.ClientState() != ClientStates::kInGame || login.Record().retryFlag != 0);
}

void ResetWorldReplyValues(ScriptLoginRecord& record) {
  record.replyValue1 = 0;
  record.replyValue2 = -1;
  record.replyValue3 = -1;
}

template <int32_t Mode>
ScriptStatus StartLogin(ScriptContext& context, ScriptState& state) {
  const bool flag = state.PopInt() == 1;
  const String code(state.PopString());
  const String password(state.PopString());
  const String name(state.PopString());
  WipePoppedStrings(state, 3);
  ScriptLoginHost* login = context.login;
  if (login != nullptr && MayStartLogin(*login)) {
    ScriptLoginRecord& record = login->Record();
    record.requestFlag = 0;
    record.chosenWorld = -1;
    record.savedKey = -1;
    if (Mode == kWorldMode) {
      login->ResetConnection();
      ResetWorldReplyValues(record);
    }
    login->DirectLogin(Mode, name, password, code, flag);
  }
  // The copies hold the password too; overwrite them before they go.
  for (const String* copy : {&password, &code}) {
    volatile char* wipe = const_cast<String*>(copy)->MutableData();
    for (uint64_t k = 0; k < copy->Length(); ++k) wipe[k] = 0;
  }
  return ScriptStatus::Continue;
}

ScriptStatus StartWorldLoginWithCode(ScriptContext& context, ScriptState& state) {
  const bool flag = state.PopInt() == 1;
  const int32_t world = state.PopInt();
  const String code(state.PopString());
  WipePoppedStrings(state, 1);
  ScriptLoginHost* login = context.login;
  if (login != nullptr && MayStartLogin(*login)) {
    ScriptLoginRecord& record = login->Record();
    login->ResetConnection();
    ResetWorldReplyValues(record);
    if (world == record.chosenWorld) {
      if (record.savedKey == -1) record.retryMarker = true;
    } else {
      record.savedKey = -1;
      record.retryMarker = true;
    }
    record.chosenWorld = world;
    login->DirectLogin(kWorldMode, String(), String(), code, flag);
  }
  return ScriptStatus::Continue;
}

ScriptStatus StartLobbyLoginWithToken(ScriptContext& context, ScriptState& state) {
  const bool flag = state.PopInt() == 1;
  const String code(state.PopString());
  WipePoppedStrings(state, 1);
  if (context.login != nullptr && MayStartLogin(*context.login)) context.login->LoginWithToken(code, flag);
  return ScriptStatus::Continue;
}

ScriptStatus StartWorldLoginWithToken(ScriptContext& context, ScriptState& state) {
  const bool flag = state.PopInt() == 1;
  const String code(state.PopString());
  WipePoppedStrings(state, 1);
  ScriptLoginHost* login = context.login;
  if (login != nullptr && MayStartLogin(*login)) {
    ScriptLoginRecord& record = login->Record();
    if (login->HasSignInToken()) {
      record.requestFlag = 1;
      login->ClearCredentials();
    }
    ResetWorldReplyValues(record);
    record.tokenLogin = true;
    login->WorldLoginWithToken(code, flag);
  }
  return ScriptStatus::Continue;
}

ScriptStatus CancelLogin(ScriptContext& context, ScriptState&) {
  ScriptLoginHost* login = context.login;
  if (login == nullptr || login->Record().loginState == 0) return ScriptStatus::Continue;
  ScriptLoginRecord& record = login->Record();
  login->ResetConnection();
  login->SetConnectionRetryWord(1);
  record.loginState = 0;
  record.lobbyResult = -2;
  record.worldResult = -2;
  login->ClearPendingLobbyReply();
  record.retryFlag = 0;
  login->Cancel();
  login->Commit();
  return ScriptStatus::Continue;
}

ScriptStatus ClearLoginResults(ScriptContext& context, ScriptState&) {
  ScriptLoginHost* login = context.login;
  if (login == nullptr || login->Record().loginState != 0) return ScriptStatus::Continue;
  login->Record().lobbyResult = -2;
  login->Record().worldResult = -2;
  login->ClearPendingLobbyReply();
  login->Commit();
  return ScriptStatus::Continue;
}

ScriptStatus IsLoginInProgress(ScriptContext& context, ScriptState& state) {
  state.PushInt(context.login != nullptr && context.login->Record().loginState != 0 ? 1 : 0);
  return ScriptStatus::Continue;
}

ScriptStatus AdvanceLoginStateFrom100(ScriptContext& context, ScriptState&) {
  if (context.login != nullptr && context.login->Record().loginState == kAdvanceFrom) {
    context.login->Record().loginState = kAdvanceTo;
    context.login->Commit();
  }
  return ScriptStatus::Continue;
}

// A field of the record, with its value before any login as the neutral one.
template <int32_t ScriptLoginRecord::*Field, int32_t Neutral>
ScriptStatus PushLoginField(ScriptContext& context, ScriptState& state) {
  state.PushInt(context.login != nullptr ? context.login->Record().*Field : Neutral);
  return ScriptStatus::Continue;
}

ScriptStatus TakeSavedLoginReply(ScriptContext& context, ScriptState& state) {
  if (context.login == nullptr) {
    state.PushInt(-2);
    state.PushInt(0);
    state.PushInt(-1);
    return ScriptStatus::Continue;
  }
  ScriptLoginRecord& record = context.login->Record();
  state.PushInt(record.savedResult);
  state.PushInt(record.savedThird);
  state.PushInt(record.savedSecond);
  record.savedResult = -2;
  record.savedSecond = -1;
  context.login->Commit();
  return ScriptStatus::Continue;
}

ScriptStatus SetLoginReply1407FlagTwo(ScriptContext& context, ScriptState&) {
  if (context.login == nullptr || context.login->ClientState() <= ClientStates::kLoginScreen) return RaiseScriptError();
  context.login->Record().reply1407 = 2;
  context.login->Commit();
  return ScriptStatus::Continue;
}

ScriptStatus SetLoginRequestFlag(ScriptContext& context, ScriptState&) {
  if (context.login != nullptr) {
    context.login->Record().requestFlag = 1;
    context.login->Commit();
  }
  return ScriptStatus::Continue;
}

ScriptStatus GetStoredLoginName(ScriptContext& context, ScriptState& state) {
  String name;
  if (context.login != nullptr) {
    std::string key = context.login->LoginNameKey();
    // The second language group keeps its own name under the key with "-"
    // formatted onto it.
    if (context.login->SecondLanguageGroup()) key += "-";
    if (!context.login->ReadLoginName(key, name)) name = String();
  }
  state.PushString(name);
  return ScriptStatus::Continue;
}

ScriptStatus HasSignInToken(ScriptContext& context, ScriptState& state) {
  state.PushInt(context.login != nullptr && context.login->HasSignInToken() ? 1 : 0);
  return ScriptStatus::Continue;
}

ScriptStatus IsClientState30(ScriptContext& context, ScriptState& state) {
  state.PushInt(context.login != nullptr && context.login->ClientState() == ClientStates::kInGame ? 1 : 0);
  return ScriptStatus::Continue;
}

ScriptStatus GetLaunchKind(ScriptContext& context, ScriptState& state) {
  state.PushInt(context.login != nullptr ? context.login->LaunchKind() : 0);
  return ScriptStatus::Continue;
}

ScriptStatus GetLaunchKindCode(ScriptContext& context, ScriptState& state) {
  const int32_t kind = context.login != nullptr ? context.login->LaunchKind() : 0;
  state.PushInt(kind == 7 ? 2 : kind == 8 ? 3 : 0);
  return ScriptStatus::Continue;
}

ScriptStatus GetConnectionRetryFlag(ScriptContext& context, ScriptState& state) {
  state.PushInt(context.login != nullptr ? context.login->ConnectionRetryWord() : 0);
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterLoginOperations(ScriptOpcodeTable& table) {
  using Op = ScriptOp;
  using R = ScriptLoginRecord;
  table.Register(Op::StartLobbyLogin, &StartLogin<kLobbyMode>);
  table.Register(Op::StartWorldLogin, &StartLogin<kWorldMode>);
  table.Register(Op::StartWorldLoginWithCode, &StartWorldLoginWithCode);
  table.Register(Op::StartLobbyLoginWithToken, &StartLobbyLoginWithToken);
  table.Register(Op::StartWorldLoginWithToken, &StartWorldLoginWithToken);
  table.Register(Op::CancelLogin, &CancelLogin);
  table.Register(Op::ClearLoginResults, &ClearLoginResults);
  table.Register(Op::IsLoginInProgress, &IsLoginInProgress);
  table.Register(Op::AdvanceLoginStateFrom100, &AdvanceLoginStateFrom100);
  table.Register(Op::GetLobbyLoginResult, &PushLoginField<&R::lobbyResult, -2>);
  table.Register(Op::GetWorldLoginResult, &PushLoginField<&R::worldResult, -2>);
  table.Register(Op::GetWorldLoginResult1506, &PushLoginField<&R::worldResult, -2>);
  table.Register(Op::GetWorldLoginReplyValue1, &PushLoginField<&R::replyValue1, 0>);
  table.Register(Op::GetWorldLoginReplyValue2, &PushLoginField<&R::replyValue2, -1>);
  table.Register(Op::GetWorldLoginReplyValue3, &PushLoginField<&R::replyValue3, -1>);
  table.Register(Op::GetLoginReplyValue396, &PushLoginField<&R::replyValue4, 0>);
  table.Register(Op::TakeSavedLoginReply, &TakeSavedLoginReply);
  table.Register(Op::GetLoginReply1407Flag, &PushLoginField<&R::reply1407, 0>);
  table.Register(Op::SetLoginReply1407FlagTwo, &SetLoginReply1407FlagTwo);
  table.Register(Op::SetLoginRequestFlag843, &SetLoginRequestFlag);
  table.Register(Op::SetLoginRequestFlag456, &SetLoginRequestFlag);
  table.Register(Op::GetLoginValue256, &PushLoginField<&R::valueBesideName, 0>);
  table.Register(Op::GetStoredLoginName, &GetStoredLoginName);
  table.Register(Op::HasSignInToken, &HasSignInToken);
  table.Register(Op::IsClientState30, &IsClientState30);
  table.Register(Op::GetLaunchKind, &GetLaunchKind);
  table.Register(Op::GetLaunchKindCode, &GetLaunchKindCode);
  table.Register(Op::GetConnectionRetryFlag, &GetConnectionRetryFlag);
}

}  // namespace hlx
