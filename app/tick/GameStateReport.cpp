/*
 * Builds short text reports of what changed in the game state since the previous call. Take covers
 * item containers, player variables and chat lines; TakeEffects covers tile and actor effects.
 * Both compare the state's running counters or freshly built text with the values remembered in
 * the report object, then move those marks forward, so a change is told once and a call with
 * nothing new gives an empty string. A counter found below its mark is taken as started over.
 */
#include "app/tick/GameStateReport.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "app/client/ItemContainerStore.h"
#include "protocol/EntityWorld.h"
#include "protocol/GameState.h"
#include "scene/actors/Actor.h"
#include "scene/actors/EntityTables.h"

namespace hlx {
namespace {

// The distinct ids pushed into a ring since `seen`, oldest first; `skipped`
// counts the changes that the ring no longer holds.
std::vector<int32_t> ChangedIds(const ChangeMarks& marks, int32_t ring, uint32_t& seen, uint32_t& skipped) {
  const uint32_t count = marks.counts[ring];
  // A count below the mark means the marks were made anew, so reading starts again from 0.
  if (count < seen) seen = 0;
  uint32_t from = seen;
  skipped = 0;
  // With a ring of R entries, a mark of 10 and a count of R + 13, 3 changes are overwritten:
  // skipped becomes 3 and reading starts at 13, the oldest entry still held.
  if (count - from > ChangeMarks::kRingSize) {
    skipped = count - from - ChangeMarks::kRingSize;
    from = count - ChangeMarks::kRingSize;
  }
  std::vector<int32_t> ids;
  for (uint32_t i = from; i != count; ++i) {
    // The mask stands in for a modulo, which holds only while the ring size is a power of two.
    const int32_t id = marks.rings[ring][i & (ChangeMarks::kRingSize - 1)];
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  seen = count;
  return ids;
}

__attribute__((format(printf, 2, 3))) void Append(std::string& out, const char* format, ...) {
  // One call adds at most 159 characters and cuts the rest, so long lists are built from several
  // calls.
  char text[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  out += text;
}

// An id can name two containers, told apart by the flag; both are described when present, and
// "removed" is written only when neither is found. A container with two filled slots of four reads
// "item container 5: 4 slots, 2 filled: 10 x3, 11 x1".
void DescribeContainer(std::string& out, ItemContainerStore* store, int32_t id) {
  bool any = false;
  for (int32_t flag = 0; flag < 2; ++flag) {
    const ItemContainer* container = store != nullptr ? store->Find(id, flag) : nullptr;
    if (container == nullptr) continue;
    if (any) out += ", ";
    any = true;
    size_t filled = 0;
    for (const ItemSlot& slot : container->slots) filled += slot.objectId >= 0 ? 1 : 0;
    Append(out, "item container %d%s: %zu slots, %zu filled", id, flag != 0 ? " (second)" : "",
           container->slots.size(), filled);
    size_t named = 0;
    for (const ItemSlot& slot : container->slots) {
      if (slot.objectId < 0) continue;
      // Tested after the empty slots are passed over, so the dots appear only when a further
      // filled slot exists.
      if (named == GameStateReport::kSlotsNamed) {
        out += " ...";
        break;
      }
      Append(out, "%s %d x%d", named == 0 ? ":" : ",", slot.objectId, slot.count);
      ++named;
    }
  }
  if (!any) Append(out, "item container %d: removed", id);
}

void DescribeVariable(std::string& out, GameState& state, int32_t id) {
  const ScriptVariable* variable = state.definitions != nullptr ? state.definitions->FindVariable(0, id) : nullptr;
  VariableStorage* store = state.variables != nullptr ? state.variables->PlayerVariables() : nullptr;
  // Without a definition or a store the value cannot be read, so the id alone is reported.
  if (variable == nullptr || store == nullptr) {
    Append(out, "player variable %d", id);
    return;
  }
  const TypedValue& value = store->GetValue(*variable);
  if (const int64_t* wide = value.Get<int64_t>()) {
    Append(out, "player variable %d = %" PRId64, id, *wide);
  } else if (const String* text = value.GetString()) {
    // Cut at 60 bytes so that the closing quote still fits in Append's buffer.
    Append(out, "player variable %d = \"%.60s\"", id, text->CStr());
  } else {
    Append(out, "player variable %d = %d", id, TypedValueAsInt(value));
  }
}

}  // namespace

std::string GameStateReport::Take(GameState& state, ItemContainerStore* containers) {
  std::string out;
  // One part per kind of change: its ids described in turn, then how many
  // changes the ring no longer held.
  auto changes = [&](int32_t ring, uint32_t& seen, auto describe) {
    uint32_t skipped = 0;
    const std::vector<int32_t> ids = ChangedIds(state.marks, ring, seen, skipped);
    for (size_t i = 0; i < ids.size(); ++i) {
      // The first id of a part takes "; " only if an earlier part wrote something; later ids take
      // a comma.
      out += i != 0 ? ", " : out.empty() ? "" : "; ";
      describe(ids[i]);
    }
    if (skipped != 0) Append(out, " (%u earlier changes)", skipped);
  };
  changes(ChangeMarks::kContainerRing, containersSeen_, [&](int32_t id) { DescribeContainer(out, containers, id); });
  changes(ChangeMarks::kVariableRing, variablesSeen_, [&](int32_t id) { DescribeVariable(out, state, id); });
  // The next line number serves as a running count: a mark of 7 and a number of 9 report "2 chat
  // lines".
  const int32_t chat = state.chat.nextNumber;
  if (chat < chatSeen_) chatSeen_ = 0;
  if (chat > chatSeen_) {
    if (!out.empty()) out += "; ";
    Append(out, "%d chat line%s", chat - chatSeen_, chat - chatSeen_ == 1 ? "" : "s");
    chatSeen_ = chat;
  }
  return out;
}

std::string GameStateReport::TakeEffects(const WorldObjects& objects, PlayerActorTable& players, NpcTable& npcs) {
  std::string out;
  // Counts below the ones seen: the world's records were made anew.
  if (objects.tileEffectsPlaced < tilePlacedSeen_ || objects.tileEffectsCleared < tileClearedSeen_) {
    tilePlacedSeen_ = 0;
    tileClearedSeen_ = 0;
  }
  if (objects.tileEffectsPlaced != tilePlacedSeen_ || objects.tileEffectsCleared != tileClearedSeen_) {
    const uint32_t placed = objects.tileEffectsPlaced - tilePlacedSeen_;
    const uint32_t cleared = objects.tileEffectsCleared - tileClearedSeen_;
    Append(out, "tile spot effects: %u placed, %u tile%s cleared", placed, cleared, cleared == 1 ? "" : "s");
    tilePlacedSeen_ = objects.tileEffectsPlaced;
    tileClearedSeen_ = objects.tileEffectsCleared;
  }
  // What each actor's places were made for, players first.
  std::string actors;
  // Both counters run across players and NPCs together, so the naming limit applies to the whole
  // report, not to one actor.
  size_t named = 0, more = 0;
  auto name = [&](const char* kind, const Actor& actor) {
    for (size_t place = 0; place < actor.effectRequests.size(); ++place) {
      const int32_t id = actor.effectRequests[place].id;
      if (id == -1) continue;
      if (named == kEffectsNamed) {
        ++more;
        continue;
      }
      Append(actors, "%s%s %d place %zu effect %d", named == 0 ? "" : ", ", kind, actor.index, place, id);
      ++named;
    }
  };
  players.ForEach([&](const SharedRef<PlayerActor>& player, int32_t) {
    if (player) name("player", *player);
  });
  npcs.ForEach([&](const SharedRef<NpcActor>& npc) {
    if (npc) name("NPC", *npc);
  });
  if (more != 0) Append(actors, " and %zu more", more);
  // The whole text is compared, so unchanged effects stay silent, and "none" is written once when
  // the last one goes.
  if (actors != actorEffectsSeen_) {
    if (!out.empty()) out += "; ";
    out += "actor effects: ";
    out += actors.empty() ? "none" : actors;
    actorEffectsSeen_ = actors;
  }
  return out;
}

}  // namespace hlx
