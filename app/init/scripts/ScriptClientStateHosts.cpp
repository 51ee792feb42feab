/*
 * Lets scripts read and steer the login, and read the member group, slots, stats and other client
 * values. Login state passes through two copies of one record: scripts edit mirror_, while
 * snapshot_ holds what was last agreed with the controller. Push hands over the edits and Pull
 * then refreshes both copies, so each action that touches the controller pushes before it works
 * and pulls after. The group and client value queries read the application's parts at each call
 * and give a neutral value when a part is absent.
 */
#include "app/init/scripts/ScriptClientStateHosts.h"

#include <SDL.h>

#include <cstring>

#include "app/parts/GameProtocol.h"
#include "app/parts/Rendering.h"
#include "app/parts/RunOptions.h"
#include "app/parts/SignInSession.h"
#include "app/parts/TickState.h"
#include "app/login/LoginHost.h"
#include "app/login/OAuthTokens.h"
#include "app/tick/ClientState.h"
#include "app/SteadyClock.h"
#include "app/client/ClientObject.h"
#include "app/init/ClientInit.h"
#include "app/init/InitObservers.h"
#include "app/init/renderer/LoadingBoxWiring.h"
#include "protocol/PlayerGroup.h"
#include "script/vm/Variables.h"

namespace hlx {
namespace {

std::string Text(const StringBase& text) { return std::string(text.View()); }

// The writes go through a volatile pointer so that they are carried out even though the string is
// cleared right after. The bytes must be zeroed before clear, which sets the size to 0 and would
// leave the loop nothing to do.
void Wipe(std::string& secret) {
  volatile char* bytes = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
  secret.clear();
}

}  // namespace

// --- Login ---

void ApplicationScriptLogin::Pull() {
  // Overwrites the mirrored fields, so script edits not yet pushed would be lost; callers run Push
  // first. Without a controller both copies stay as they are.
  LoginController* controller = parts_.session.loginController.get();
  if (controller == nullptr) return;
  ScriptLoginRecord& r = mirror_;
  r.loginState = controller->stage;
  r.loginMode = controller->kind;
  r.lobbyResult = controller->lobbyResult;
  r.worldResult = controller->worldResult;
  r.replyValue1 = controller->queuePosition;
  r.replyValue2 = controller->reply29Value;
  r.replyValue3 = controller->reply45Value;
  r.replyValue4 = controller->reply53Value;
  r.savedResult = controller->disconnectSnapshot[0];
  r.savedSecond = controller->disconnectSnapshot[1];
  r.savedThird = controller->disconnectSnapshot[2];
  r.reply1407 = controller->token1407;
  r.retryFlag = controller->reconnecting ? 1 : 0;
  r.tokenLogin = controller->tokenAttempt;
  r.chosenWorld = controller->worldSelection;
  r.savedKey = static_cast<int32_t>(controller->ticketId);
  r.valueBesideName = controller->accountHash;
  // From here mirror and snapshot agree, so the next Push sees just the edits made after this
  // point.
  snapshot_ = mirror_;
}

void ApplicationScriptLogin::Push() {
  LoginController* controller = parts_.session.loginController.get();
  if (controller == nullptr) return;
  ScriptLoginRecord& r = mirror_;
  ScriptLoginRecord& s = snapshot_;
  // Only what an instruction changed: the controller may have moved on in
  // the fields nobody touched since the last pull.
  auto give = [](auto& target, auto mine, auto& was) {
    // Say the stage was 3 at the last pull and the controller has since moved to 5. An untouched
    // mirror still equals the snapshot's 3, so 5 stays; a script that wrote 0 differs from 3, and
    // 0 replaces the 5. Updating the snapshot keeps the same edit from being given twice.
    if (mine == was) return;
    target = mine;
    was = mine;
  };
  give(controller->stage, r.loginState, s.loginState);
  give(controller->kind, r.loginMode, s.loginMode);
  give(controller->lobbyResult, r.lobbyResult, s.lobbyResult);
  give(controller->worldResult, r.worldResult, s.worldResult);
  give(controller->queuePosition, r.replyValue1, s.replyValue1);
  give(controller->reply29Value, r.replyValue2, s.replyValue2);
  give(controller->reply45Value, r.replyValue3, s.replyValue3);
  give(controller->reply53Value, r.replyValue4, s.replyValue4);
  give(controller->disconnectSnapshot[0], r.savedResult, s.savedResult);
  give(controller->disconnectSnapshot[1], r.savedSecond, s.savedSecond);
  give(controller->disconnectSnapshot[2], r.savedThird, s.savedThird);
  give(controller->token1407, r.reply1407, s.reply1407);
  // The record holds a number where the controller holds a bool, so this field is converted by
  // hand. A script value of 5 sets the flag and comes back as 1 at the next pull.
  if (r.retryFlag != s.retryFlag) {
    controller->reconnecting = r.retryFlag != 0;
    s.retryFlag = r.retryFlag;
  }
  give(controller->tokenAttempt, r.tokenLogin, s.tokenLogin);
  give(controller->worldSelection, r.chosenWorld, s.chosenWorld);
  // Pull narrows the ticket id to int32_t, so the comparison is between narrowed values. The
  // controller's own id is overwritten only when a script changed the key.
  if (r.savedKey != s.savedKey) {
    controller->ticketId = r.savedKey;
    s.savedKey = r.savedKey;
  }
  give(controller->accountHash, r.valueBesideName, s.valueBesideName);
}

// Scripts edit the returned reference directly, and those edits reach the controller at the next
// Push. Pushing before pulling keeps earlier edits from being overwritten by the refresh.
ScriptLoginRecord& ApplicationScriptLogin::Record() {
  Push();
  Pull();
  return mirror_;
}

int32_t ApplicationScriptLogin::ClientState() { return parts_.clientState.Get(); }

bool ApplicationScriptLogin::LobbyRequestInProgress() { return !parts_.loginHost.LobbyStepIdle(); }

bool ApplicationScriptLogin::HasSignInToken() { return !OAuthTokens::Instance().accessToken.empty(); }

void ApplicationScriptLogin::DirectLogin(int32_t mode, const StringBase& name, const StringBase& password,
                                         const StringBase& code, bool flag) {
  // Edits must arrive first, because the choice below reads the controller's worldSelection, which
  // a script may have just set in the record.
  Push();
  LoginController* controller = parts_.session.loginController.get();
  if (controller == nullptr) return;
  if (parts_.session.signIn) {
    parts_.session.signIn->ScriptsStartedLogin();
    parts_.session.signIn->PrepareLogin();
  }
  // Any mode other than the lobby one counts as a world login.
  const int32_t kind = mode == LoginController::kLobbyLogin ? LoginController::kLobbyLogin
                                                            : LoginController::kWorldLogin;
  std::string user = Text(name);
  std::string secret = Text(password);
  std::string authenticator = Text(code);
  // All three conditions are needed: a name without a password, or a selection of -1, takes the
  // ordinary credentials path below.
  if (user.empty() && secret.empty() && controller->worldSelection != -1) {
    // A world chosen on the login screen: the attempt authenticates with the
    // selection and the key kept for it, so the reset of a credentials login
    // must leave both in place.
    if (parts_.session.gameConnection) parts_.session.gameConnection->Reset();
    controller->ticketValue = 0;
    controller->useToken = false;
    controller->mode = LoginController::kPasswordMode;
    controller->hopWaitTicks = 0;
    controller->reconnectArg = false;
    controller->StartLogin(kind, std::string(), std::string(), authenticator, flag, false, mirror_.retryMarker, true,
                           controller->ticketId);
  } else {
    controller->DirectLogin(kind, user, secret, authenticator, flag);
  }
  // The marker is outside Push and Pull, so it is cleared here by hand. Only the chosen-world path
  // passes it on, but it is used up by either path.
  mirror_.retryMarker = false;
  // These are the local copies; the caller's strings are not touched.
  Wipe(secret);
  Wipe(authenticator);
  Pull();
}

void ApplicationScriptLogin::LoginWithToken(const StringBase& code, bool flag) {
  Push();
  // The sign-in object is preferred and the controller is asked directly only without it, using
  // the same token option. With neither, no login starts.
  if (parts_.session.signIn) {
    parts_.session.signIn->StartTokenLogin(ClientSignIn::kLauncherTokenOption, Text(code), flag);
  } else if (parts_.session.loginController) {
    parts_.session.loginController->StartTokenLogin(ClientSignIn::kLauncherTokenOption, Text(code), flag);
  }
  Pull();
}

void ApplicationScriptLogin::WorldLoginWithToken(const StringBase& code, bool flag) {
  Push();
  // Here the controller is required and the sign-in object is optional, the reverse of
  // LoginWithToken. When present, it is told and prepared before the world login starts, as in
  // DirectLogin.
  if (parts_.session.loginController) {
    if (parts_.session.signIn) {
      parts_.session.signIn->ScriptsStartedLogin();
      parts_.session.signIn->PrepareLogin();
    }
    parts_.session.loginController->LoginToWorld(false, Text(code), flag);
  }
  Pull();
}

void ApplicationScriptLogin::ClearCredentials() {
  Push();
  if (LoginController* controller = parts_.session.loginController.get()) {
    // Both strings are wiped in place in the controller, as Wipe takes them by reference.
    Wipe(controller->username);
    Wipe(controller->password);
  }
  Pull();
}

void ApplicationScriptLogin::ResetConnection() {
  Push();
  if (parts_.session.loginController) parts_.session.loginController->CurrentConnection().Reset();
  Pull();
}

void ApplicationScriptLogin::Cancel() {
  Push();
  LoginController* controller = parts_.session.loginController.get();
  if (controller == nullptr) return;
  // The instruction already set the stage to idle, which the controller's
  // own cancel takes for "nothing to abandon"; the rest of its work still
  // has to happen: the attempt's flags and both sign-in flows.
  controller->busy = false;
  // This has to come after Push, which could otherwise write a script's edited retry flag over it.
  // The closing Pull then shows the cleared flag in the record.
  controller->reconnecting = false;
  controller->ResetTokenState();
  controller->deviceCode.Stop();
  Pull();
}

void ApplicationScriptLogin::ClearPendingLobbyReply() {
  Push();
  // The reply is optional; without one this call only synchronises the login record.
  if (reply_ != nullptr) {
    reply_->text.clear();
    reply_->value = 0;
    reply_->first.reset();
    reply_->second.reset();
  }
  Pull();
}

int32_t ApplicationScriptLogin::ConnectionRetryWord() {
  // This word lives with the packet decoders and not in the login record, so neither accessor
  // pushes or pulls. Without decoders it reads 0 and a write is dropped; any nonzero write reads
  // back as 1.
  return parts_.protocol.packetDecoders && parts_.protocol.packetDecoders->retryPending ? 1 : 0;
}

void ApplicationScriptLogin::SetConnectionRetryWord(int32_t value) {
  if (parts_.protocol.packetDecoders) parts_.protocol.packetDecoders->retryPending = value != 0;
}

bool ApplicationScriptLogin::ReadLoginName(const std::string& key, String& name) {
  std::string value;
  // A failed read leaves name unchanged.
  if (!parts_.loginHost.ReadLoginValue(key, value)) return false;
  name.Assign(value.data(), value.data() + value.size());
  return true;
}

std::string ApplicationScriptLogin::LoginNameKey() {
  // Without a sign-in object the environment counts as not live, which selects the other key.
  const bool live = parts_.session.signIn && parts_.session.signIn->LiveEnvironment();
  return live ? LoginController::kDisplayNameKey : LoginController::kDisplayNameKeyOther;
}

bool ApplicationScriptLogin::SecondLanguageGroup() { return parts_.runOptions.displayLanguageId >= kFirstGroupLanguages; }

int32_t ApplicationScriptLogin::LaunchKind() {
  return parts_.session.SessionKind();
}

// --- Member group ---

const ScriptGroupRecord* ApplicationMemberGroupQueries::Group() {
  // The result points into view_, which each successful call refills, so a caller must not expect
  // an earlier result to keep its contents. Null means there is no protocol client or no group.
  if (!parts_.protocol.protocolClient) return nullptr;
  const std::shared_ptr<PlayerGroup>& group = parts_.protocol.protocolClient->gameState.playerGroup;
  if (!group) return nullptr;
  view_.timeStamp = group->firstValue;
  view_.name = group->name;
  view_.byte40 = group->flag ? 1 : 0;
  view_.value168 = group->topRankIndex;
  // The cast keeps 16 bits and reads them as signed: 65535 becomes -1.
  view_.value42 = static_cast<int16_t>(group->shortValue);
  view_.texts = group->names;
  view_.members.resize(group->members.size());
  for (size_t i = 0; i < group->members.size(); ++i) {
    const PlayerGroupMember& member = group->members[i];
    ScriptGroupMember& out = view_.members[i];
    out.name = member.name;
    // The resize above keeps existing elements, so old entries must go first. Without this, a
    // member with two skills would show four sub-records after a second call.
    out.subRecords.clear();
    for (const SkillValue& skill : member.skills) {
      out.subRecords.emplace_back(static_cast<int32_t>(skill.experience), skill.level);
    }
    out.byte56 = member.flag ? 1 : 0;
    out.short58 = static_cast<int16_t>(member.placeId);
    out.byte60 = member.present ? 1 : 0;
    out.byte61 = member.rank;
    out.status = member.status;
    out.byte68 = member.extraByte;
  }
  return &view_;
}

void ApplicationMemberGroupQueries::MemberVariable(int32_t member, const ScriptVariable& variable, TypedValue& value) {
  // The default is set before any check, so a missing group, an index out of range or an unset
  // variable all give it without a separate path.
  value = variable.defaultValue;
  if (!parts_.protocol.protocolClient) return;
  const std::shared_ptr<PlayerGroup>& group = parts_.protocol.protocolClient->gameState.playerGroup;
  if (!group || member < 0 || static_cast<size_t>(member) >= group->members.size()) return;
  const PlayerGroupMember& record = group->members[static_cast<size_t>(member)];
  // The record's own variables are searched before the member variables, and the first match wins
  // when both hold the id.
  for (const auto* variables : {&record.recordVariables, &record.memberVariables}) {
    auto found = variables->find(variable.id);
    if (found != variables->end()) {
      value = found->second;
      return;
    }
  }
}

uint64_t ApplicationMemberGroupQueries::NowMs() { return parts_.clock.NowMs(); }

int64_t ApplicationMemberGroupQueries::LocalPlayerTimeOffset() {
  // The local player's offset is the account's clock offset once the world
  // login has given one.
  if (!parts_.session.loginController) return 0;
  const int64_t offset = parts_.session.loginController->account.clockOffset;
  // An offset of -1 marks one not given and reads as 0, the same as having no controller.
  return offset == -1 ? 0 : offset;
}

// --- Client values ---

bool ApplicationClientValues::Slot(int32_t row, int32_t slot, ScriptSlotRecord& record) {
  // The client init's slot grid; rows it does not hold read as empty.
  if (row < 0 || row >= kSlotRows || slot < 0 || slot >= kSlotsPerRow) return false;
  // Clearing first means a position within range but with nothing held returns true with default
  // fields. False is kept for positions outside the grid, where record is not touched.
  record = ScriptSlotRecord();
  SlotGrid::Slot held;
  if (parts_.members && parts_.members->slotGrid && parts_.members->slotGrid->Get(row, slot, held)) {
    record.state = held.kind;
    record.flag = held.extra;
    record.id = held.id;
    for (int32_t i = 0; i < 4; ++i) record.values[i] = held.values[i];
  }
  return true;
}

bool ApplicationClientValues::Stat(int32_t stat, ScriptStatRecord& record) {
  // The index must be below the table's size: with 10 entries, 9 is the last one accepted. On
  // refusal record keeps its old contents.
  if (!parts_.tickState.statTable || stat < 0 || static_cast<size_t>(stat) >= parts_.tickState.statTable->size()) return false;
  const StatRecord& entry = (*parts_.tickState.statTable)[static_cast<size_t>(stat)];
  record = ScriptStatRecord();
  record.flag = entry.tenths;
  record.a = entry.experience;
  record.b = entry.level;
  record.c = entry.currentLevel;
  // The stat's cap record: in use when valid; its first cap (-1: none)
  // limits the experience, its second the level.
  record.hasDetail = true;
  // The caps below are copied even when this flag is false, so a reader has to test it before
  // applying them.
  record.detailFlag = entry.detail.valid;
  record.detailCap1 = entry.detail.marker;
  record.detailCap2 = entry.detail.value;
  return true;
}

bool ApplicationClientValues::MembersWorld() {
  return parts_.session.loginController && parts_.session.loginController->account.members;
}

int32_t ApplicationClientValues::LocalPlayerIndex() {
  // Without a controller the index is -1, so callers must check before using it as an index.
  return parts_.session.loginController ? parts_.session.loginController->account.localPlayerIndex : -1;
}

void ApplicationClientValues::ClipboardText(String& text) {
  text = String();
  // SDL's clipboard needs the video subsystem. The text was emptied above, so leaving here or on a
  // null result gives an empty string.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  char* clipboard = SDL_GetClipboardText();
  if (clipboard == nullptr) return;
  const size_t length = std::strlen(clipboard);
  text.Assign(clipboard, clipboard + length);
  // SDL allocates the returned text and leaves its release to the caller, so it is freed with
  // SDL_free once Assign has read it.
  SDL_free(clipboard);
}

int32_t ApplicationClientValues::LoginBlockValue() {
  return static_cast<int32_t>(parts_.session.lobbyLoginDetails.affiliate);
}

void ApplicationClientValues::ConfigureLoadingScreenList(int32_t selection, bool flag, int32_t steps) {
  // Choosing the entry that is already loading is stored as -1: with loadingEntryId 7, a selection
  // of 7 gives -1 while 8 stays 8.
  loadingSelection = selection == loadingEntryId ? -1 : selection;
  loadingFlag = flag;
  loadingSteps = steps;
}

void ApplicationClientValues::ConfigureLoadingScreen(const int32_t values[11]) {
  int32_t box[11];
  // The parameter is really a pointer, so the caller must supply at least 11 values. They are kept
  // in loadingConfig for later reads, while the local box is what the loading box is set up from.
  for (int32_t i = 0; i < 11; ++i) box[i] = loadingConfig[i] = values[i];
  loadingConfigReady = true;
  // The loading box of the client init's overlay.
  ConfigureClientLoadingBox(parts_.members, parts_.rendering, box);
}

}  // namespace hlx
