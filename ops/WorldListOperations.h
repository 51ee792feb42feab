// WorldListOperations: the script operations of the world-selection
// screens over the world list the protocol keeps: requesting the list,
// walking and sorting a view of it, and choosing the game world's address;
// and the one that opens the lobby session from the login screen.
//
// WorldListHosts binds the list and what the operations ask of the client
// (its state, whether the login is busy, the environment, the clock, the
// configured domain); unbound, the operations push their "none" values and
// send nothing. A script may point the game world only at a host the world
// list gives for that world or a host of the configured domain.
//
// WorldListView is the operations' own state: the order of the last sort
// (world ids, looked up again on every read, so a replaced table never
// leaves a dangling record), the walking cursor (atomic), and the request flag.
// The list's records belong to the protocol; the view is
// rebuilt, in ascending id order, whenever a new list has arrived. Main
// thread only, except the cursor.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hlx {

class ScriptOpcodeTable;
class WorldList;

struct WorldListHosts {
  WorldList* list = nullptr;
  std::function<int32_t()> clientState;
  std::function<void(int32_t)> setClientState;
  // True while the login controller is busy with a login.
  std::function<bool()> loginBusy;
  // True when the client talks to the live environment.
  std::function<bool()> liveEnvironment;
  // Steady-clock milliseconds, as the list records its arrival.
  std::function<int64_t()> nowMs;
  // The domain whose hosts a script may name beside the listed ones
  // ("" or unset: only the listed hosts).
  std::function<std::string()> configuredDomain;
};

struct WorldListView {
  static constexpr int64_t kRequestIntervalMs = 1000;
  static constexpr uint16_t kLivePortA = 43594;
  static constexpr uint16_t kLivePortB = 443;

  std::vector<int32_t> order;  // world ids
  std::atomic<uint32_t> cursor{0};
  bool requestPending = false;
  int64_t builtFor = -1;  // the arrival time of the list the order was built from
};

void BindWorldListHosts(const WorldListHosts& hosts);
WorldListView& BoundWorldListView();
void RegisterWorldListOperations(ScriptOpcodeTable& table);

// Whether `a` goes before `b` by the two criteria (1 value A, 2 name,
// 3 activity, 4 to 7 flag bits 3, 1, 2 and 0, 8 value B, else the id).
struct WorldSortValues {
  int32_t worldId = 0;
  int32_t flags = 0;
  std::string name;
  std::string activity;
  int32_t valueA = 0;
  int32_t valueB = 0;
};
bool CompareWorlds(const WorldSortValues& a, const WorldSortValues& b, int32_t primary, bool primaryDescending,
                   int32_t secondary, bool secondaryDescending);

}  // namespace hlx
