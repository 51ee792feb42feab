// The world list's script operations. The records this client's list holds
// are read as: the world's number as its value, its host as its name, the
// player count as value A (-1 full or unknown) and the measured ping as
// value B (-1 unknown); the list carries no location texts (empty).
#include "ops/WorldListOperations.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/state/ClientStates.h"
#include "ops/ClientRequest.h"
#include "ops/GameStateOperations.h"
#include "ops/LobbySession.h"
#include "protocol/WorldList.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

// Shared by every operation below. Both start unbound, with a null list and empty functions, so
// each use tests for that first.
WorldListHosts gWorldListHosts;
WorldListView gWorldListView;

// A list may be asked for in either state; the game world's address may be chosen only in the
// first.
constexpr int32_t kWorldSelectState = 20;
constexpr int32_t kWorldSwitchState = 30;

// Unbound, this gives -1, which matches neither world state, so requests and address changes are
// refused.
int32_t WorldClientState() { return gWorldListHosts.clientState ? gWorldListHosts.clientState() : -1; }
bool WorldLoginBusy() { return gWorldListHosts.loginBusy && gWorldListHosts.loginBusy(); }

// The view in ascending id order once a new list has arrived.
void RefreshWorldView() {
  WorldList* list = gWorldListHosts.list;
  // The arrival time tells one list from another. While it is unchanged the view is kept, and with
  // it the order SortWorlds left.
  if (list == nullptr || gWorldListView.builtFor == list->decodeTimeMs) return;
  gWorldListView.builtFor = list->decodeTimeMs;
  gWorldListView.requestPending = false;  // the list asked for has come
  gWorldListView.order.clear();
  // Nothing is sorted here: the ids come in the order the table iterates. An earlier sort is lost
  // and the walk starts again.
  for (const auto& [id, entry] : list->worlds) gWorldListView.order.push_back(id);
  gWorldListView.cursor.store(0);
}

// A world of the table, by id within its lowest and highest id.
const WorldEntry* FindWorld(int32_t id) {
  WorldList* list = gWorldListHosts.list;
  if (list == nullptr || id < list->lowestId || id > list->highestId) return nullptr;
  return list->Find(id);
}

WorldSortValues WorldValues(const WorldEntry& entry) {
  WorldSortValues v;
  v.worldId = entry.id;
  v.flags = static_cast<int32_t>(entry.flags);
  v.name = std::string(entry.host.View());
  v.activity = std::string(entry.activity.View());
  v.valueA = entry.count;
  v.valueB = entry.ping;
  return v;
}

// Both branches must push the same kinds in the same order, seven values or eight with the leading
// id, because the script pops a fixed number whether or not the world was found.
void PushWorldRecord(ScriptState& state, const WorldEntry* entry, bool withId) {
  if (entry == nullptr) {
    if (withId) state.PushInt(-1);
    state.PushInt(-1);
    state.PushString(String());
    state.PushInt(0);
    state.PushString(String());
    state.PushInt(0);
    state.PushInt(0);
    state.PushString(String());
    return;
  }
  if (withId) state.PushInt(entry->id);
  state.PushInt(static_cast<int32_t>(entry->flags));
  state.PushString(String());
  state.PushInt(entry->id);
  state.PushString(entry->host);
  state.PushInt(entry->count);
  state.PushInt(entry->ping);
  state.PushString(String());
}

// Byte-wise comparison over the shorter length, then the shorter first.
int32_t CompareWorldNames(const std::string& a, const std::string& b, bool lower) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // The cast keeps bytes above 127 positive, which std::tolower requires and which sorts them
    // after ASCII. With `lower`, "World2" and "world10" agree for five bytes, then '2' - '1' gives
    // 1, so "world10" goes first.
    int32_t ca = static_cast<unsigned char>(a[i]);
    int32_t cb = static_cast<unsigned char>(b[i]);
    if (lower) {
      ca = std::tolower(ca);
      cb = std::tolower(cb);
    }
    if (ca != cb) return ca - cb;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The difference by one criterion; `decided` when the activity rule fixes
// the answer in both orders.
int64_t WorldDifference(const WorldSortValues& a, const WorldSortValues& b, int32_t criterion, bool descending,
                        bool lower, bool& decided, bool& answer) {
  // The result is negative when `a` is lower. The caller applies the direction; `descending` only
  // decides here how unknown values are replaced.
  switch (criterion) {
    case 1: {
      int64_t va = a.valueA, vb = b.valueA;
      // An unknown count goes last in both orders. Ascending, 1500 against -1 becomes 1500 - 2001
      // = -501, so 1500 is first; descending, -1 stays and 1500 - (-1) = 1501 again puts 1500
      // first.
      if (!descending) {
        if (va == -1) va = 2001;
        if (vb == -1) vb = 2001;
      }
      return va - vb;
    }
    case 2: return CompareWorldNames(a.name, b.name, lower);
    case 3: {
      const bool noneA = a.activity == "-";
      const bool noneB = b.activity == "-";
      // With just one "-" the subtraction is bypassed through `decided`, since a difference would
      // be turned round by a descending sort. Two "-" fall through and compare equal.
      if (noneA != noneB) {
        decided = true;
        answer = noneB;  // the one with an activity goes first
        return 0;
      }
      return a.activity.compare(b.activity);
    }
    // Each flag case isolates one bit, giving -1, 0 or 1. Ascending, worlds with the bit clear
    // come first.
    case 4: return ((a.flags >> 3) & 1) - ((b.flags >> 3) & 1);
    case 5: return ((a.flags >> 1) & 1) - ((b.flags >> 1) & 1);
    case 6: return ((a.flags >> 2) & 1) - ((b.flags >> 2) & 1);
    case 7: return (a.flags & 1) - (b.flags & 1);
    case 8: {
      int64_t va = a.valueB, vb = b.valueB;
      // A ping of 1000 ranks with an unknown one in both orders: ascending turns -1 into 1000,
      // descending turns 1000 into -1.
      if (!descending) {
        if (va == -1) va = 1000;
        if (vb == -1) vb = 1000;
      } else {
        if (va == 1000) va = -1;
        if (vb == 1000) vb = -1;
      }
      return va - vb;
    }
    // Widening before subtracting keeps ids of opposite sign from overflowing.
    default: return int64_t{a.worldId} - b.worldId;
  }
}

// Pushes 0 when a request is sent or already under way, and 1 when none is made. The refresh comes
// first so that a list which has arrived clears the pending flag before it is tested.
ScriptStatus RequestWorldList(ScriptContext& context, ScriptState& s) {
  RefreshWorldView();
  const int32_t clientState = WorldClientState();
  if ((clientState != kWorldSelectState && clientState != kWorldSwitchState) || WorldLoginBusy() ||
      gWorldListHosts.list == nullptr) {
    s.PushInt(1);
    return ScriptStatus::Continue;
  }
  if (gWorldListView.requestPending) {
    s.PushInt(0);
    return ScriptStatus::Continue;
  }
  const int64_t now = gWorldListHosts.nowMs ? gWorldListHosts.nowMs() : 0;
  // A time of 0 counts as no list yet and skips the wait. For a list that came at 5000, a call at
  // 5800 is refused and one at 6000 may send.
  if (gWorldListHosts.list->decodeTimeMs != 0 &&
      now - gWorldListHosts.list->decodeTimeMs < WorldListView::kRequestIntervalMs) {
    s.PushInt(1);
    return ScriptStatus::Continue;
  }
  // Holds back further requests until RefreshWorldView sees a new arrival time or the hosts are
  // bound again.
  gWorldListView.requestPending = true;
  // This client's list keeps no checksum: the server always sends the whole list.
  ClientRequest request(19, 4);
  request.Payload().WriteUInt32(0);
  request.Send(context);
  s.PushInt(0);
  return ScriptStatus::Continue;
}

// Only a host the list gives for that world, or one of the configured
// domain, may become the game world's address.
bool WorldHostAllowed(int32_t worldId, const std::string& host) {
  if (host.empty()) return false;
  if (const WorldEntry* entry = FindWorld(worldId); entry != nullptr && entry->host.View() == host) return true;
  const std::string domain = gWorldListHosts.configuredDomain ? gWorldListHosts.configuredDomain() : std::string();
  if (domain.empty()) return false;
  if (host == domain) return true;
  // The host must end in the domain with a dot and at least one character before it. For the
  // domain "game", "w1.game" passes, "mygame" fails on the 'y' and ".game" on its length. The
  // length test also keeps the subtractions from wrapping.
  return host.size() > domain.size() + 1 && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
         host[host.size() - domain.size() - 1] == '.';
}

ScriptStatus SetGameWorldAddress(ScriptContext&, ScriptState& s) {
  // Operands come off in reverse order of pushing, and both are taken before any return so that
  // the stacks stay balanced.
  const int32_t worldId = s.PopInt();
  const String host(s.PopString());
  WorldList* list = gWorldListHosts.list;
  if (list == nullptr || WorldClientState() != kWorldSelectState || WorldLoginBusy() ||
      !WorldHostAllowed(worldId, std::string(host.View()))) {
    s.PushInt(0);
    return ScriptStatus::Continue;
  }
  const bool live = gWorldListHosts.liveEnvironment && gWorldListHosts.liveEnvironment();
  // Outside the live environment the ports follow the world's number: world 301 gets 40301 and
  // 50301.
  const uint16_t portA = live ? WorldListView::kLivePortA : static_cast<uint16_t>(worldId + 40000);
  const uint16_t portB = live ? WorldListView::kLivePortB : static_cast<uint16_t>(worldId + 50000);
  s.PushInt(list->SetCurrentWorld(worldId, host, portA, portB) ? 1 : 0);
  return ScriptStatus::Continue;
}

ScriptStatus ApplyPendingWorldAddress(ScriptContext&, ScriptState&) {
  if (gWorldListHosts.list != nullptr) gWorldListHosts.list->SetCurrentFromSelected();
  return ScriptStatus::Continue;
}

// The world-list screens turn the worlds' pings on (1) and off (anything
// else): the game tick pings while the list's flag is set.
ScriptStatus SetWorldListFlag(ScriptContext&, ScriptState& s) {
  const bool on = s.PopInt() == 1;
  if (gWorldListHosts.list != nullptr) gWorldListHosts.list->pinging = on;
  return ScriptStatus::Continue;
}

ScriptStatus GetGameWorldFlags(ScriptContext&, ScriptState& s) {
  WorldList* list = gWorldListHosts.list;
  // The current world is looked up again by id, so the flags are those of the present list; 0
  // stands for no current world or one the list lacks.
  const WorldEntry* entry = list != nullptr && list->currentWorld ? FindWorld(list->currentWorld->worldId) : nullptr;
  s.PushInt(entry != nullptr ? static_cast<int32_t>(entry->flags) : 0);
  return ScriptStatus::Continue;
}

ScriptStatus GetWorldById(ScriptContext&, ScriptState& s) {
  PushWorldRecord(s, FindWorld(s.PopInt()), false);
  return ScriptStatus::Continue;
}

ScriptStatus GetNextWorld(ScriptContext&, ScriptState& s) {
  RefreshWorldView();
  const uint32_t at = gWorldListView.cursor.load();
  // At the end the cursor stays put, so further calls keep giving the "none" record until
  // GetFirstWorld or a new list resets it.
  if (at < gWorldListView.order.size()) {
    gWorldListView.cursor.fetch_add(1);
    PushWorldRecord(s, FindWorld(gWorldListView.order[at]), true);
  } else {
    PushWorldRecord(s, nullptr, true);
  }
  return ScriptStatus::Continue;
}

ScriptStatus GetFirstWorld(ScriptContext& c, ScriptState& s) {
  RefreshWorldView();
  gWorldListView.cursor.store(0);
  return GetNextWorld(c, s);
}

ScriptStatus SortWorlds(ScriptContext&, ScriptState& s) {
  // The script pushes the primary criterion, its direction, the secondary criterion and its
  // direction; they are popped backwards.
  const bool secondaryDescending = s.PopInt() == 1;
  const int32_t secondary = s.PopInt();
  const bool primaryDescending = s.PopInt() == 1;
  const int32_t primary = s.PopInt();
  RefreshWorldView();
  // Each world is looked up and its values copied, then sorted (their names
  // compared in place of their numbers at most).
  const uint64_t worlds = gWorldListView.order.size();
  // Charged before anything is changed, so a script over its limit leaves the old order whole.
  if (!s.ChargeLookups(worlds) || !s.ChargeSort(worlds)) return ScriptStatus::LimitExceeded;
  std::vector<WorldSortValues> values;
  values.reserve(gWorldListView.order.size());
  for (int32_t id : gWorldListView.order) {
    const WorldEntry* entry = FindWorld(id);
    if (entry != nullptr) values.push_back(WorldValues(*entry));
  }
  // std::sort is not stable: worlds equal by both criteria may come out in either order.
  std::sort(values.begin(), values.end(), [&](const WorldSortValues& a, const WorldSortValues& b) {
    return CompareWorlds(a, b, primary, primaryDescending, secondary, secondaryDescending);
  });
  // Worlds no longer found drop out of the view. The cursor is not moved, so a script starts the
  // new order with GetFirstWorld.
  gWorldListView.order.clear();
  for (const WorldSortValues& v : values) gWorldListView.order.push_back(v.worldId);
  return ScriptStatus::Continue;
}


// From the login screen, unless a login runs or the lobby session is
// already under way.
ScriptStatus OpenLobbySession(ScriptContext&, ScriptState&) {
  const LobbySession* session = BoundGameStateHosts().lobbySession;
  const int32_t stage = session != nullptr ? session->stage : 0;
  // No session counts as stage 0, which may open one; stages 1 to 29 may not.
  if (WorldClientState() == ClientStates::kLoginScreen && !WorldLoginBusy() && (stage < 1 || stage > 29) &&
      gWorldListHosts.setClientState) {
    gWorldListHosts.setClientState(ClientStates::kLoginScreenWithLobby);
  }
  return ScriptStatus::Continue;
}

}  // namespace

bool CompareWorlds(const WorldSortValues& a, const WorldSortValues& b, int32_t primary, bool primaryDescending,
                   int32_t secondary, bool secondaryDescending) {
  bool decided = false;
  bool answer = false;
  // Names are compared without regard to case as the primary criterion and with it as the
  // secondary, so the second pass can still separate "Abc" from "abc".
  int64_t d = WorldDifference(a, b, primary, primaryDescending, true, decided, answer);
  if (decided) return answer;
  if (d != 0) return primaryDescending ? d > 0 : d < 0;
  // A secondary criterion of -1 means none: a tie stays a tie.
  if (secondary == -1) return false;
  d = WorldDifference(a, b, secondary, secondaryDescending, false, decided, answer);
  if (decided) return answer;
  // Equal worlds give false in both directions, as the strict ordering of std::sort needs.
  return secondaryDescending ? d > 0 : d < 0;
}

void BindWorldListHosts(const WorldListHosts& hosts) {
  gWorldListHosts = hosts;
  gWorldListView.order.clear();
  gWorldListView.cursor.store(0);
  gWorldListView.requestPending = false;
  // No match for a list's time of 0 or later, so the next refresh builds the view from the newly
  // bound list.
  gWorldListView.builtFor = -1;
}

WorldListView& BoundWorldListView() { return gWorldListView; }

void RegisterWorldListOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::RequestWorldList, RequestWorldList);
  table.Register(ScriptOp::SetGameWorldAddress, SetGameWorldAddress);
  table.Register(ScriptOp::ApplyPendingWorldAddress, ApplyPendingWorldAddress);
  table.Register(ScriptOp::SetWorldListFlag, SetWorldListFlag);
  table.Register(ScriptOp::GetGameWorldFlags, GetGameWorldFlags);
  table.Register(ScriptOp::GetWorldById, GetWorldById);
  table.Register(ScriptOp::GetFirstWorld, GetFirstWorld);
  table.Register(ScriptOp::GetNextWorld, GetNextWorld);
  table.Register(ScriptOp::SortWorlds, SortWorlds);
  table.Register(ScriptOp::OpenLobbySession, OpenLobbySession);
}

}  // namespace hlx
