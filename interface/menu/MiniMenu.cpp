/*
 * Collects the actions offered under the pointer, ranks them, and either performs one or shows
 * them as a list with optional submenus. Callers clear the menu and add entries, each going into a
 * flat list and a group; Update then sorts the flat list, reads the tick's press and decides
 * between performing, opening, closing or deferring. A performed entry runs the handler bound to
 * its action's position at construction. The flat list is stored bottom row first, so its last
 * entry is the default, while groups and their entries are stored top row first. Entries and
 * groups are shared references, so use counts decide what may be reused.
 */
#include "interface/menu/MiniMenu.h"

#include <algorithm>
#include <cmath>

#include "core/memory/FixedPool.h"
#include "interface/InterfaceManager.h"
#include "interface/menu/MenuActionPackets.h"
#include "text/Font.h"

namespace hlx {
namespace {

// Initialisers are positional and must follow the member order of MiniMenuTexts. The bytes are
// UTF-8. The e after \xB5 is written \x65 because a plain e is a hex digit and would be read as
// part of the escape.
constexpr MiniMenuTexts kTexts[5] = {
    {"Choose Option", "Walk here", "Face here", "Cancel", " ", " more options", "Continue", "level: ", "Self",
     "skill: ", "Attack", "Examine"},
    {"W\xC3\xA4hl eine Option", "Hierhin gehen", "Hierhin drehen", "Abbrechen", ": ", " weitere Optionen", "Weiter",
     "Stufe: ", "Mich", "Fertigkeit: ", "Angreifen", "Untersuchen"},
    {"Choisir une option", "Atteindre", "Regarder dans cette direction", "Annuler", " ", " autres options",
     "Continuer", "niveau ", "Moi", "comp\xC3\xA9tence ", "Attaquer", "Examiner"},
    {"Selecionar op\xC3\xA7\xC3\xA3o", "Caminhar para c\xC3\xA1", "Virar para c\xC3\xA1", "Cancelar", " ",
     " mais op\xC3\xA7\xC3\xB5\x65s", "Continuar", "n\xC3\xADvel: ", "Eu", "habilidade: ", "Atacar", "Examinar"},
    {"Seleccionar opci\xC3\xB3n", "Venir ac\xC3\xA1", "Girar hacia ac\xC3\xA1", "Cancelar", " ",
     " m\xC3\xA1s opciones", "Continuar", "nivel: ", "M\xC3\xAD", "habilidad: ", "Atacar", "Examinar"},
};
constexpr MiniMenuTexts kEmptyTexts = {"", "", "", "", "", "", "", "", "", "", "", ""};

constexpr int32_t kInGameLoading = 40;

// All four edges count as inside, and grow widens the rectangle on every side: x 100, width 50 and
// grow 10 accept px from 90 to 160.
bool Inside(float px, float py, const MenuRect& r, int32_t grow) {
  return px >= static_cast<float>(r.x - grow) && px <= static_cast<float>(r.x + r.width + grow) &&
         py >= static_cast<float>(r.y - grow) && py <= static_cast<float>(r.y + r.height + grow);
}

}  // namespace

// The result refers to static tables, so the pointer the constructor keeps stays valid for the
// menu's whole life.
const MiniMenuTexts& MiniMenuTextsFor(int32_t language) {
  switch (language) {
    case 0: return kTexts[0];
    case 1: return kTexts[1];
    case 2: return kTexts[2];
    case 3: return kTexts[3];
    // Language codes and table indices part here: code 6 uses index 4, and codes 4 and 5 take the
    // default branch.
    case 6: return kTexts[4];
    default: return kEmptyTexts;
  }
}

// The result can be empty; AddEntryEx and TakeGroup test for that before they use it.
SharedRef<MiniMenuEntry> NewMiniMenuEntry() { return FixedPool<MiniMenuEntry, MiniMenuEntry::kPoolSize>::Acquire(); }
SharedRef<MiniMenuGroup> NewMiniMenuGroup() { return FixedPool<MiniMenuGroup, MiniMenuGroup::kPoolSize>::Acquire(); }

// Returns the half-open index range of the pairs with this key; the list must be sorted by key.
// For keys 1, 3, 3, 7, key 3 gives {1, 3} and key 5 gives the empty range {3, 3}.
std::pair<size_t, size_t> KeyValueDefinition::EqualRange(const std::vector<std::pair<int32_t, int32_t>>& list,
                                                         int32_t key) {
  auto lower = std::lower_bound(list.begin(), list.end(), key,
                                [](const std::pair<int32_t, int32_t>& e, int32_t k) { return e.first < k; });
  auto upper = std::upper_bound(lower, list.end(), key,
                                [](int32_t k, const std::pair<int32_t, int32_t>& e) { return k < e.first; });
  return {static_cast<size_t>(lower - list.begin()), static_cast<size_t>(upper - list.begin())};
}

// With duplicate keys the first pair wins. A null definition, one without a list and an absent key
// all give defaultValue.
int32_t KeyValueDefinition::GetInt(const KeyValueDefinition* definition, int32_t key, int32_t defaultValue) {
  if (definition == nullptr || !definition->hasList) return defaultValue;
  const auto [first, last] = EqualRange(definition->list, key);
  return first < last ? definition->list[first].second : defaultValue;
}

MiniMenu::MiniMenu(MiniMenuHost& host, InterfaceManager* interfaces)
    : host_(host), interfaces_(interfaces), texts_(&MiniMenuTextsFor(host.DisplayLanguage())) {
  main_.reserve(16);
  normalStaging_.reserve(16);
  retainedMain_.reserve(16);
  groupOrder_.reserve(4);
  groupIndex_.reserve(16);
  defaultSprites_.reserve(16);
  BindHandlers();
  // Slots 0 to 9 take codes 44 to 53 and slots 10 to 19 take 2044 to 2053. The second half matters
  // for ranking: Update moves codes from 1000 up to the bottom rows.
  for (int32_t j = 0; j < 10; ++j) {
    playerSlots_[j] = FindMiniMenuAction(44 + j);
    playerSlots_[j + 10] = FindMiniMenuAction(2044 + j);
  }
  // Here too the codes of 1000 and above mark the slots that Update ranks below the ordinary
  // options.
  static constexpr int32_t kGroundCodes[6] = {18, 19, 20, 21, 22, 1004};
  static constexpr int32_t kLocationCodes[6] = {3, 4, 5, 6, 1001, 1002};
  for (int32_t i = 0; i < 6; ++i) {
    groundItemSlots_[i] = FindMiniMenuAction(kGroundCodes[i]);
    locationSlots_[i] = FindMiniMenuAction(kLocationCodes[i]);
  }
  simple_ = std::make_unique<SimpleMiniMenuStyle>(host_);
  full_ = std::make_unique<FullMiniMenuStyle>(host_);
  // A plain pointer into simple_ or full_, so it must be set again whenever the style it points at
  // is replaced.
  current_ = simple_.get();
  walkVerb_ = texts_->walk;
  alternativeWalkVerb_ = texts_->alternativeWalk;
  // One cancel entry serves every build: Clear inserts this same object again each time. Until the
  // first Clear it is in no list.
  cancel_ = NewMiniMenuEntry();
  cancel_->verb = texts_->cancel;
  cancel_->action = FindMiniMenuAction(1006);
}

MiniMenu::~MiniMenu() = default;

// Handlers are stored by the action's position, which lets PerformEntry index them directly. A
// code without an action is ignored, and a later binding for the same code replaces the earlier
// one.
void MiniMenu::BindHandler(int32_t code, Handler handler) {
  if (const MiniMenuAction* action = FindMiniMenuAction(code)) handlers_[action->Position] = std::move(handler);
}

namespace {

// The centre of a tile in world units (512 per tile); wraps like the
// client's 32-bit arithmetic for any stored argument.
int32_t MenuTileCentre(int32_t tile) { return static_cast<int32_t>(static_cast<int64_t>(tile) * 512 + 256); }

// What a world or tile action shows after its packet: the destination
// marker at the tile for walks and uses on a tile, at the entity (or its
// tile once it is gone) for every location, NPC and ground-item option but
// "Attack" and "Examine", and at the player a selection is used on.
void MarkMenuDestination(MiniMenuHost& host, const MiniMenuEntry& entry, const MenuPacketFields& f) {
  const int32_t code = entry.Code();
  if (code == 23 || code == 59) {
    host.MarkDestinationAtTile(MenuTileCentre(f.tileX), MenuTileCentre(f.tileY));
    return;
  }
  if (code == 15) {
    // Using a selection on the local player itself places no marker.
    if (f.subject != f.localIndex) host.MarkDestinationAtPlayer(f.subject);
    return;
  }
  const int32_t kind = entry.action->Kind;
  // Category 2 is what AddEntryEx gives a verb that is neither the attack nor the examine text.
  if ((kind != 2 && kind != 3 && kind != 4) || entry.category != 2) return;
  if (entry.targetNode) {
    host.MarkDestinationAtEntity(entry.targetNode, entry.cursor);
  } else {
    host.MarkDestinationAtTile(MenuTileCentre(f.tileX), MenuTileCentre(f.tileY));
  }
}

}  // namespace

// The loop binds the packet actions first and the explicit bindings follow, so where both cover a
// code the explicit one holds. Every handler receives the menu as an argument instead of capturing
// it.
void MiniMenu::BindHandlers() {
  auto send = [](MiniMenu& menu, int32_t opcode, const std::vector<uint8_t>& payload) {
    // An empty payload means there is nothing to send, and the packet is dropped.
    if (!payload.empty()) menu.host_.SendClientPacket(opcode, payload);
  };
  // Gathers the packet inputs when the entry is performed, not when it was added, so the modifier
  // and selection are those of that moment. The argument order matches AddWalkHere: subject, then
  // the two tile coordinates.
  auto fields = [](MiniMenu& menu, const MiniMenuEntry& entry) {
    MenuPacketFields f;
    f.subject = entry.args[1];
    f.tileX = entry.args[2];
    f.tileY = entry.args[3];
    f.flag = menu.host_.ModifierFlag();
    // This is still true for a pick from the open native list, because Update performs the entry
    // before it calls Close.
    f.open = menu.open_;
    const MenuSelection s = menu.host_.Selection();
    f.targetUid = s.selectedUid;
    f.targetSlot = s.selectedChild;
    f.targetItem = s.selectedObject;
    f.localIndex = menu.playerContext.localIndex;
    return f;
  };
  // World and tile actions: one packet each.
  for (const MiniMenuAction& action : MiniMenuActions()) {
    const int32_t code = action.Code;
    // A probe with subject 0 that only decides whether to bind: a negative opcode means the action
    // has no packet here. Code 23 is bound regardless, and the handler asks again with the real
    // subject.
    int32_t opcode = MenuActionOpcode(code, 0);
    if (opcode < 0 && code != 23) continue;
    handlers_[action.Position] = [send, fields, code](MiniMenu& menu, const SharedRef<MiniMenuEntry>& entry) {
      const MenuPacketFields f = fields(menu, *entry);
      // Without a local player these two codes send nothing and place no destination marker
      // either.
      if ((code == 23 || code == 60) && !menu.playerContext.hasLocalPlayer) return;
      int32_t op = MenuActionOpcode(code, f.subject);
      send(menu, op, MenuActionPayload(code, f));
      MarkMenuDestination(menu.host_, *entry, f);
    };
  }
  // Component actions.
  auto lookup = [](MiniMenu& menu, const MiniMenuEntry& entry) {
    SharedRef<Component> found;
    if (menu.interfaces_ != nullptr) menu.interfaces_->Set().GetComponentOrChild(entry.args[3], entry.args[2], found);
    return found;
  };
  Handler option = [lookup](MiniMenu& menu, const SharedRef<MiniMenuEntry>& entry) {
    if (menu.interfaces_ == nullptr) return;
    const SharedRef<Component> found = lookup(menu, *entry);
    // An empty target is passed as null. Otherwise the pointer leads into the entry, which
    // PerformEntry and RunAction keep alive during the call.
    const std::string* text = entry->target.empty() ? nullptr : &entry->target;
    menu.interfaces_->RunComponentOption(found, entry->args[3], entry->args[2], entry->args[1], text);
  };
  BindHandler(57, option);
  BindHandler(1007, option);
  BindHandler(25, [lookup](MiniMenu& menu, const SharedRef<MiniMenuEntry>& entry) {
    if (menu.interfaces_ == nullptr) return;
    const SharedRef<Component> found = lookup(menu, *entry);
    if (!found) return;
    const std::string name = found->opBase + "<col=ffffff>";
    // The hook for the current selection has to run before SelectComponent replaces it.
    // PerformEntry leaves out its own hook call for code 25, so it does not run against the new
    // selection.
    if (menu.interfaces_->SelectionActive()) menu.interfaces_->RunFocusedComponentHook();
    menu.interfaces_->SelectComponent(found, &name);
  });
  // The event option ("Continue"): the same continue packet a script sends,
  // held by the manager until the server answers.
  BindHandler(30, [lookup](MiniMenu& menu, const SharedRef<MiniMenuEntry>& entry) {
    if (menu.interfaces_ == nullptr || menu.interfaces_->HoldsContinueComponent()) return;
    menu.interfaces_->SendComponentContinue(lookup(menu, *entry));
  });
  BindHandler(58, [](MiniMenu& menu, const SharedRef<MiniMenuEntry>& entry) { menu.UseOnComponent(*entry); });
  for (int32_t code = 1008; code <= 1012; ++code) {
    BindHandler(code, [code](MiniMenu& menu, const SharedRef<MiniMenuEntry>& entry) {
      // Codes 1008 to 1012 map to trigger types 10 to 14, for example 1008 - 998 = 10.
      menu.host_.RunTrigger(code - 998, entry->args[1], {entry->args[2], 0, 0});
    });
  }
  // 1006: no operation.
  BindHandler(1006, Handler());
}

// --- Entries -------------------------------------------------------------------

void MiniMenu::AddEntry(const std::string& verb, const std::string& target, int32_t cursor,
                        const MiniMenuAction* action, const SharedRef<SceneNode>& targetNode, int32_t a0, int32_t a1,
                        int32_t a2, int32_t a3, int32_t groupKey, bool ungrouped, bool retain) {
  // Category 3 asks AddEntryEx to derive the category from the verb.
  AddEntryEx(verb, target, cursor, action, targetNode, a0, a1, a2, a3, groupKey, ungrouped, retain, nullptr, false, 3);
}

void MiniMenu::AddEntryEx(const std::string& verb, const std::string& target, int32_t cursor,
                          const MiniMenuAction* action, const SharedRef<SceneNode>& targetNode, int32_t a0,
                          int32_t a1, int32_t a2, int32_t a3, int32_t groupKey, bool ungrouped, bool retain,
                          const std::vector<int32_t>* spriteIds, bool override, int32_t category,
                          const SharedRef<Component>& targetComponent) {
  // 1. Refused while open natively, or with a full main list.
  if (open_ && !scripted_) return;
  // The cancel entry inserted by Clear counts towards this limit.
  if (main_.size() >= static_cast<size_t>(kMaxEntries)) return;
  if (spriteIds != nullptr) {
    // Looking the sprites up now loads them into the cache or renews their stamp, so that
    // measuring the rows later finds them there.
    for (int32_t id : *spriteIds) GetSpriteTexture(id);
  }
  // 2-3.
  if (cursor == -1) cursor = host_.DefaultCursor();
  // Any category other than 3 is kept as given. The verb is compared with the texts of the menu's
  // own language, so a verb in other wording ends up in category 2.
  if (category == 3) {
    if (verb.empty()) {
      category = 2;
    } else if (verb == texts_->attack) {
      category = 0;
    } else if (verb == texts_->examine) {
      category = 1;
    } else {
      category = 2;
    }
  }
  // 4.
  SharedRef<MiniMenuEntry> entry = NewMiniMenuEntry();
  if (!entry) return;
  entry->verb = verb;
  entry->target = target;
  entry->cursor = cursor;
  // The fallback keeps entry->action set at all times; grouping, ranking and performing
  // dereference it without a test.
  entry->action = action != nullptr ? action : FindMiniMenuAction(1006);
  entry->args[0] = a0;
  entry->args[1] = a1;
  entry->args[2] = a2;
  entry->args[3] = a3;
  entry->enabled = 1;
  entry->marker = 0;
  entry->groupKey = groupKey;
  entry->ungrouped = ungrouped ? 1 : 0;
  entry->category = category;
  entry->targetNode = targetNode;
  entry->targetComponent = targetComponent;
  if (spriteIds != nullptr) entry->spriteIds = *spriteIds;
  // 5. Scripted mode keys locations by their placement.
  if (scripted_ && targetNode && entry->action->Kind == 3) {
    entry->locationKey.locationId = a1;
    entry->locationKey.tileX = a2;
    entry->locationKey.tileY = a3;
  }
  // 6.
  InsertEntry(entry, retain, override);
}

// A retained entry is also recorded in a second list that survives Clear(false), from which
// InsertRetained can put it back. The returned index holds only until the list is next ranked or
// cleared.
size_t MiniMenu::InsertEntry(const SharedRef<MiniMenuEntry>& entry, bool retain, bool override) {
  EntryList& list = override ? override_ : main_;
  list.push_back(entry);
  if (retain) (override ? retainedOverride_ : retainedMain_).push_back(entry);
  PlaceInGroup(entry);
  return list.size() - 1;
}

// Finds or makes the entry's group, inserts the entry by rank, and moves the group within
// groupOrder_ if its first entry changed. That first entry stands for the whole group in the
// grouped menu.
void MiniMenu::PlaceInGroup(const SharedRef<MiniMenuEntry>& entry) {
  // 2. The group.
  SharedRef<MiniMenuGroup> group;
  // Such an entry gets a group of its own that is not put into groupIndex_, so no later entry can
  // join it.
  if (entry->target.empty() || entry->ungrouped != 0) {
    group = TakeGroup(entry->target);
    // With no group to be had, the entry still stays in the flat list that InsertEntry filled.
    if (!group) return;
  } else {
    const int32_t key = entry->groupKey;
    const std::string& name = entry->target;
    // The index is sorted by key and then by name, and inserting at the position found keeps it
    // so. The names of indexed groups must not change meanwhile; TakeGroup renames only groups
    // that nothing else holds.
    auto record = std::lower_bound(groupIndex_.begin(), groupIndex_.end(), key,
                                   [&name](const GroupRecord& r, int32_t k) {
                                     return r.key < k || (r.key == k && r.group->name < name);
                                   });
    if (record == groupIndex_.end() || record->key != key || record->group->name != name) {
      SharedRef<MiniMenuGroup> made = TakeGroup(name);
      if (!made) return;
      record = groupIndex_.insert(record, GroupRecord{key, std::move(made)});
    }
    group = record->group;
  }
  // 3. Rank order inside the group, newest first within a rank.
  auto& entries = group->entries;
  // The order kept is selection actions, then ordinary ones, then deprioritised ones. Adding an
  // ordinary M to S, N, D gives S, M, N, D: the first entry is unchanged, so the group keeps its
  // place.
  const MiniMenuAction& a = *entry->action;
  bool first = false;
  if (entries.empty()) {
    entries.push_back(entry);
    first = true;
  } else if (entries.front()->action->Deprioritised()) {
    // Deprioritised entries come last, so one at the front means the group holds nothing of higher
    // rank and any newcomer may go first.
    entries.insert(entries.begin(), entry);
    first = true;
  } else if (a.Deprioritised()) {
    auto it = std::find_if(entries.begin(), entries.end(),
                           [](const SharedRef<MiniMenuEntry>& e) { return e->action->Deprioritised(); });
    // If the group has no deprioritised entry yet, the search returns end and the entry is
    // appended.
    entries.insert(it, entry);
  } else if (a.IsSelectionAction()) {
    entries.insert(entries.begin(), entry);
    first = true;
  } else {
    auto it = entries.begin();
    while (it != entries.end() && (*it)->action->IsSelectionAction() && !(*it)->action->Deprioritised()) ++it;
    // Has to be read before the insert, which invalidates the iterator.
    first = it == entries.begin();
    entries.insert(it, entry);
  }
  // 4.
  if (first) PlaceGroup(group);
}

// Places a group by the rank of its first entry, so the group must not be empty. The argument must
// not refer to an element of groupOrder_ itself, because the erase below would shift it.
void MiniMenu::PlaceGroup(const SharedRef<MiniMenuGroup>& group) {
  auto existing = std::find(groupOrder_.begin(), groupOrder_.end(), group);
  // Removing the old position first keeps a group from being listed twice when its first entry
  // changes.
  if (existing != groupOrder_.end()) groupOrder_.erase(existing);
  const MiniMenuAction& c = *group->entries.front()->action;
  size_t i = 0;
  for (; i < groupOrder_.size(); ++i) {
    const MiniMenuAction& ai = *groupOrder_[i]->entries.front()->action;
    if (ai.Deprioritised()) break;
    // An ordinary group passes the selection groups and stops at the first ordinary one: among S,
    // N, D it lands at index 1. A selection group stops at index 0, and a deprioritised one passes
    // everything up to the first deprioritised group.
    if (!c.Deprioritised() && (c.IsSelectionAction() || !ai.IsSelectionAction())) break;
  }
  groupOrder_.insert(groupOrder_.begin() + static_cast<std::ptrdiff_t>(i), group);
}

// Hands out a kept group from an earlier build if possible, otherwise a new one. The cursor moves
// forward during a build and Clear sets it back to 0, so each kept group is considered once per
// build.
SharedRef<MiniMenuGroup> MiniMenu::TakeGroup(const std::string& name) {
  while (groupKeptNext_ < groupsKept_.size()) {
    const SharedRef<MiniMenuGroup>& kept = groupsKept_[groupKeptNext_++];
    // A count above 1 means something else still holds the group, such as the script's copy of the
    // list, and reusing it would change rows still in use.
    if (kept.UseCount() != 1) continue;
    kept->entries.clear();
    kept->name = name;
    return kept;
  }
  SharedRef<MiniMenuGroup> group = NewMiniMenuGroup();
  if (!group) return group;
  group->name = name;
  if (groupsKept_.size() < kMaxKeptGroups) {
    groupsKept_.push_back(group);
    // Moves the cursor past the group just added, which is already in use by this build.
    groupKeptNext_ = groupsKept_.size();
  }
  return group;
}

void MiniMenu::AddWalkHere(int32_t tileX, int32_t tileZ, int32_t subject) {
  // The empty target gives the entry a group of its own, and the retain flag lets it return
  // through InsertRetained. With subject 1, PerformEntry later skips the walk handler.
  AddEntry(walkVerb_, std::string(), walkCursor_, FindMiniMenuAction(23), {}, -1, subject, tileX, tileZ,
           tileX << 16 | tileZ, false, true);
}

void MiniMenu::Clear(bool dropRetained) {
  // Closes the native list only: a scripted menu the scripts show stays
  // open while its entries are rebuilt each tick (its close script runs
  // when the menu is really closed).
  if (open_) host_.SetMenuIndicator(false);
  openGroup_.Reset();
  open_ = false;
  defaultEntry_.Reset();
  secondEntry_.Reset();
  groupIndex_.clear();
  groupOrder_.clear();
  // The retained lists are not read here: after Clear(false) their entries are back in the menu
  // only once InsertRetained has run.
  main_.clear();
  normalStaging_.clear();
  selectionStaging_.clear();
  override_.clear();
  openGroup_.Reset();
  if (dropRetained) {
    retainedMain_.clear();
    retainedOverride_.clear();
  }
  // The groups only the menu holds now serve the next build. They let go of
  // their entries at once: an entry of a past build must not keep its
  // target alive.
  for (const SharedRef<MiniMenuGroup>& kept : groupsKept_) {
    // Works only after groupIndex_, groupOrder_ and openGroup_ have let go; before that the count
    // would still be above 1.
    if (kept.UseCount() == 1) kept->entries.clear();
  }
  groupKeptNext_ = 0;
  // The cancel entry is shared by all builds, so a target left on it would be carried into the
  // next one.
  cancel_->targetNode.Reset();
  // Cancel goes in first, which puts it in the bottom row after ranking. Update therefore treats a
  // list with fewer than two entries as having nothing to offer.
  InsertEntry(cancel_, false, false);
}

void MiniMenu::ForgetWorld() {
  // An entry may be held outside the menu too (the scripts' view of a row):
  // every entry the menu still lists lets go of its target first. A menu
  // the scripts show keeps its rows; only their targets go.
  for (const EntryList* list : {&main_, &override_, &normalStaging_, &selectionStaging_, &retainedMain_,
                                &retainedOverride_, &rankStaging_, &ranked_, &scriptEntries_}) {
    for (const SharedRef<MiniMenuEntry>& entry : *list) {
      if (entry) entry->targetNode.Reset();
    }
  }
  for (const SharedRef<MiniMenuEntry>* entry : {&defaultEntry_, &topEntry_, &secondEntry_, &pendingEntry_}) {
    if (*entry) (*entry)->targetNode.Reset();
  }
  for (const std::vector<SharedRef<MiniMenuGroup>>* groups : {&groupOrder_, &scriptGroups_}) {
    for (const SharedRef<MiniMenuGroup>& group : *groups) {
      if (!group) continue;
      for (const SharedRef<MiniMenuEntry>& entry : group->entries) {
        if (entry) entry->targetNode.Reset();
      }
    }
  }
  // Comes after the loops because it empties most of the lists through which the entries were
  // reached.
  Clear(true);
  picked_.clear();
  rankStaging_.clear();
  ranked_.clear();
  topEntry_.Reset();
  pendingClick_ = 0;
  pendingEntry_.Reset();
}

void MiniMenu::InsertRetained() {
  const EntryList main = retainedMain_;
  const EntryList override = retainedOverride_;
  // Passing retain as false keeps these entries from being added to the retained lists again,
  // which would double them with every build.
  for (const SharedRef<MiniMenuEntry>& entry : main) InsertEntry(entry, false, false);
  for (const SharedRef<MiniMenuEntry>& entry : override) InsertEntry(entry, false, true);
}

void MiniMenu::Close(int32_t argument) {
  // Taken before the flags are reset, so the indicator is switched off only if a menu was showing.
  const bool wasShown = open_ || scriptMenuOpen_;
  openGroup_.Reset();
  open_ = false;
  defaultEntry_.Reset();
  secondEntry_.Reset();
  if (scripted_ && scriptMenuOpen_) {
    // The second argument is 1 for closing, where Open passes 0. The script's copies of the rows
    // are emptied only after this call returns.
    host_.RunTrigger(kMenuTriggerType, 1, {argument});
    scriptMenuOpen_ = false;
    scriptEntries_.clear();
    scriptGroups_.clear();
  }
  if (wasShown) host_.SetMenuIndicator(false);
}

int32_t MiniMenu::HeaderHeight() { return current_->HeaderHeight(); }

// Turns a vertical position into an index counted from the bottom row. With 3 rows, top 100, a
// header of 20 and rows of 15, y 125 falls in the first row and gives 2. Only y is tested, so
// callers check the rectangle first; the header gives -1.
int32_t MiniMenu::HitTestEntry(int32_t count, int32_t top, float x, float y) {
  if (count <= 0) return -1;
  const int32_t header = HeaderHeight() + current_->RowsInset();
  const int32_t rowHeight = current_->RowHeight();
  for (int32_t r = 0; r < count; ++r) {
    const float start = static_cast<float>(top + header + r * rowHeight);
    const float end = static_cast<float>(top + header + (r + 1) * rowHeight);
    if (y >= start && y < end) return count - 1 - r;
  }
  return -1;
}

// The language's separator stands before each non-empty part, so a German target follows the verb
// after a colon and a space.
std::string MiniMenu::GetEntryLabel(const MiniMenuEntry& entry) const {
  std::string label;
  label.reserve(256);
  label = entry.verb;
  if (!entry.target.empty()) {
    label += texts_->separator;
    label += entry.target;
  }
  if (!entry.suffix.empty()) {
    label += texts_->separator;
    label += entry.suffix;
  }
  return label;
}

// A missing font counts the text as 0 wide. Text of 80, a sprite of 2 + 16 + 2 and a marker 10
// wide give 80 + 20 + 14 = 114.
int32_t MiniMenu::MeasureEntry(const MiniMenuEntry& entry, text::Font* font) {
  int32_t width = font != nullptr ? text::Font::MeasureTextWidth(GetEntryLabel(entry), font->Metrics()) : 0;
  for (int32_t id : entry.spriteIds) {
    const SharedRef<MenuSprite> sprite = GetSpriteTexture(id);
    if (sprite) width += sprite->leftOffset + sprite->width + sprite->rightOffset;
  }
  if (entry.marker != 0) {
    if (const SharedRef<MenuSprite> marker = host_.MarkerSprite()) width += marker->width + 4;
  }
  return width;
}

// --- Sprite texture cache ----------------------------------------------------------

void MiniMenu::EvictSprite(std::list<SpriteNode>::iterator node) {
  // The list node must be erased last, since its cost and id are read first. The caller's iterator
  // is invalid afterwards.
  spriteBudget_ += node->cost;
  spriteNodes_.erase(node->id);
  spriteLru_.erase(node);
}

// The list runs from least to most recently used and the map points into it. An empty handle is
// cached too, but a hit on one asks the host again.
SharedRef<MenuSprite> MiniMenu::GetSpriteTexture(int32_t id) {
  auto found = spriteNodes_.find(id);
  if (found != spriteNodes_.end()) {
    // Splicing moves the node without invalidating the iterator that the map stores.
    spriteLru_.splice(spriteLru_.end(), spriteLru_, found->second);
    found->second->stamp = spriteTicks_;
    if (found->second->handle) return found->second->handle;
  }
  SharedRef<MenuSprite> handle = host_.FindSprite(id);
  // Searched again after the host call, so a node left for this id is removed and its cost
  // returned before a new one is added.
  found = spriteNodes_.find(id);
  if (found != spriteNodes_.end()) EvictSprite(found->second);
  // Each sprite costs 1. With a budget of 0 this gives -1, and evicting the oldest brings it back
  // to 0 before the new node is added, so the new node cannot be the one evicted.
  spriteBudget_ -= 1;
  while (spriteBudget_ < 0 && !spriteLru_.empty()) EvictSprite(spriteLru_.begin());
  spriteLru_.push_back(SpriteNode{id, 1, spriteTicks_, handle});
  spriteNodes_[id] = std::prev(spriteLru_.end());
  return handle;
}

// --- Update ----------------------------------------------------------------------

void MiniMenu::Update() {
  // 1. Sprite expiry: the oldest first, while unused for 200 ticks.
  ++spriteTicks_;
  for (auto it = spriteLru_.begin(); it != spriteLru_.end();) {
    // A hit renews the stamp and moves the node to the end, so the stamps rise along the list and
    // the first recent one ends the search.
    if (spriteTicks_ - it->stamp < static_cast<uint64_t>(kSpriteExpiryTicks)) break;
    auto next = std::next(it);
    // A sprite held elsewhere stays in place with its old stamp and is tested again next tick. The
    // next iterator is taken beforehand because eviction erases this node.
    if (!it->handle || it->handle.UseCount() <= 1) EvictSprite(it);
    it = next;
  }
  // 2.
  if (markerKind_ != 0) ++markerAge_;
  // 3. Ranking: deprioritised, then normal, then selection entries.
  normalStaging_.clear();
  selectionStaging_.clear();
  // The tick's lists are kept for their storage and hold no entry after it.
  struct Emptied {
    EntryList& list;
    ~Emptied() { list.clear(); }
  } keptAfter{rankStaging_}, rankedAfter{ranked_};
  EntryList& kept = rankStaging_;
  kept.clear();
  kept.reserve(main_.size());
  for (const SharedRef<MiniMenuEntry>& e : main_) {
    // Order within each rank is kept. If neither 23 nor 3 is a selection action, codes 1006, 23,
    // 1002, 3 become 1006, 1002, 23, 3, and 3 is the default.
    if (e->action->Code < 1000) {
      (e->action->IsSelectionAction() ? selectionStaging_ : normalStaging_).push_back(e);
    } else {
      kept.push_back(e);
    }
  }
  kept.insert(kept.end(), normalStaging_.begin(), normalStaging_.end());
  kept.insert(kept.end(), selectionStaging_.begin(), selectionStaging_.end());
  main_.swap(kept);
  kept.clear();
  // 4-5.
  EntryList& ranked = ranked_;
  // Keeps the ranked list so that main_ can be restored after the override entries have stood in
  // for it during this tick.
  ranked.assign(main_.begin(), main_.end());
  if (!override_.empty()) main_ = override_;
  // 6. The pointer: the oldest press of this tick, else the current position.
  MenuPress press;
  const bool pressed = host_.OldestPress(press);
  float px = 0.0f, py = 0.0f;
  host_.PointerPosition(px, py);
  if (pressed) {
    px = press.x;
    py = press.y;
  }
  // 7. Default, top and second entries.
  const size_t n = main_.size();
  // Fewer than two entries means there is no real choice beside cancel.
  if (n < 2) {
    defaultEntry_.Reset();
    topEntry_.Reset();
    secondEntry_.Reset();
  } else {
    defaultEntry_ = main_[n - 1];
    // At least three entries are required because with two, the second from the top would be the
    // bottom row.
    if (n >= 3 && host_.BindingFired(MiniMenuHost::kDefaultShift, pressed ? &press : nullptr)) {
      defaultEntry_ = main_[n - 2];
    }
    defaultSprites_ = defaultEntry_->spriteIds;
    topEntry_ = main_[n - 1];
    secondEntry_ = n >= 3 ? main_[n - 2] : SharedRef<MiniMenuEntry>();
  }
  // Loading blocks performing an entry, but a click on a row of the open menu still closes it.
  const bool inLoading = host_.ClientState() == kInGameLoading;
  // 8.
  if (current_->GetFont() == nullptr) {
    // Without a font no row can be measured, so the tick ends here without handling any press,
    // with the override entries dropped as in the normal path.
    if (!override_.empty()) {
      override_.clear();
      main_ = ranked;
    }
    skipNextInput_ = false;
    return;
  }
  const int32_t rowHeight = current_->RowHeight();
  const int32_t screenHeight = host_.ScreenHeight();
  if (open_ && !scripted_) {
    // 9.
    const bool choose = pressed && host_.BindingFired(MiniMenuHost::kChoose, &press);
    if (choose) {
      // The submenu is tested first because clamping to the screen can lay it over the main list.
      if (openGroup_ && Inside(px, py, subRect_, 0)) {
        const int32_t count = static_cast<int32_t>(openGroup_->entries.size());
        const int32_t i = HitTestEntry(count, subRect_.y, px, py);
        if (i >= 0 && !inLoading) {
          auto it = openGroup_->entries.begin();
          // HitTestEntry counts from the bottom but group entries are stored from the top, so the
          // index is turned round: with 4 entries, i = 3 is entry 0.
          std::advance(it, count - 1 - i);
          const SharedRef<MiniMenuEntry> chosen = *it;
          PerformEntry(chosen, px, py);
        }
        // A click on the submenu's header also closes the menu, without performing anything.
        Close(0);
      } else if (!Inside(px, py, rect_, 0)) {
        // Outside the menu: nothing.
      } else if (!grouped_) {
        const int32_t i = HitTestEntry(static_cast<int32_t>(main_.size()), rect_.y, px, py);
        if (i >= 0 && !inLoading) {
          // The flat list is stored bottom row first, so the index is used as it is. The copy
          // keeps the entry alive should its handler clear the list.
          const SharedRef<MiniMenuEntry> chosen = main_[static_cast<size_t>(i)];
          PerformEntry(chosen, px, py);
        }
        Close(0);
      } else {
        const int32_t count = static_cast<int32_t>(groupOrder_.size());
        const int32_t i = HitTestEntry(count, rect_.y, px, py);
        // In grouped mode a click that hits no row leaves the menu open, unlike in the flat list.
        // A click on a group's row performs its first entry.
        if (i >= 0) {
          const SharedRef<MiniMenuGroup> group = groupOrder_[static_cast<size_t>(count - 1 - i)];
          if (!inLoading && !group->entries.empty()) PerformEntry(group->entries.front(), px, py);
          Close(0);
        }
      }
    } else {
      bool stop = false;
      if (openGroup_) {
        // The margin of 10 lets the pointer stray slightly. While it is over the submenu the main
        // list is not tested, otherwise moving across would close the menu.
        if (Inside(px, py, subRect_, 10)) {
          stop = true;
        } else {
          openGroup_.Reset();
        }
      }
      if (!stop) {
        if (!Inside(px, py, rect_, 10)) {
          Close(0);
        } else if (grouped_) {
          const int32_t count = static_cast<int32_t>(groupOrder_.size());
          const int32_t i = HitTestEntry(count, rect_.y, px, py);
          // Hovering over a row switches to that group's submenu; OpenSubMenu ignores groups with
          // a single entry.
          if (i >= 0) OpenSubMenu(count - 1 - i);
        }
      }
    }
  } else if (open_ && scripted_) {
    // 10. The scripts show it.
  } else {
    // 11a. Grouped mode.
    const int32_t count = static_cast<int32_t>(main_.size());
    const int32_t header = HeaderHeight();
    // A threshold of -1 leaves the choice to the height: 40 rows of 16 with 24 for header and
    // frame need 664, which is grouped on a screen 600 high. This is not worked out again while
    // the native menu is open, so its layout stays put.
    if (groupThreshold_ == -1 || count < groupThreshold_) {
      grouped_ = screenHeight < count * rowHeight + header + current_->FrameExtra();
    } else {
      grouped_ = true;
    }
    // 11b. The bindings count only inside the input rectangle.
    bool admitted = false;
    if (pressed) {
      int32_t rx = 0, ry = 0, rw = 0, rh = 0;
      host_.InputRectangle(rx, ry, rw, rh);
      // A rectangle of all zeros means no limit.
      admitted = (rx == 0 && ry == 0 && rw == 0 && rh == 0) ||
                 (press.x >= static_cast<float>(rx) && press.x <= static_cast<float>(rx + rw) &&
                  press.y >= static_cast<float>(ry) && press.y <= static_cast<float>(ry + rh));
    }
    // A null press makes every binding below count as not fired, so a press outside the rectangle
    // has no effect.
    const MenuPress* p = admitted ? &press : nullptr;
    auto fired = [&](int32_t binding) { return p != nullptr && host_.BindingFired(binding, p); };
    // 11c.
    if (skipNextInput_) {
      // Uses up the flag along with this tick's input, and restores main_ just as the normal end
      // of the branch does.
      skipNextInput_ = false;
      override_.clear();
      main_ = ranked;
      return;
    }
    // 11d.
    const bool select = fired(MiniMenuHost::kSelect);
    const bool secondary = fired(MiniMenuHost::kSecondarySelect);
    bool openRequest;
    if (!select && !secondary) {
      openRequest = fired(MiniMenuHost::kOpen);
    } else if (!host_.OpenOnSelect() || main_.size() < 3) {
      openRequest = fired(MiniMenuHost::kOpen);
      // With code 1007 on top, a select opens the menu instead of performing that entry.
      if (topEntry_ && topEntry_->action->Code == 1007) openRequest = select || secondary;
    } else {
      openRequest = true;
    }
    // 11e.
    const bool deferral = host_.ClickDeferred();
    if (!openRequest || main_.empty()) {
      // 11f.
      if (secondary && secondEntry_) {
        if (!inLoading) PerformEntry(secondEntry_, px, py);
      } else if (select) {
        if (!defaultEntry_) {
          // A select with nothing to perform cancels an active selection instead.
          if (host_.Selection().active) host_.CancelSelection();
        } else if (deferral) {
          pendingEntry_ = defaultEntry_;
          pendingClick_ = 1;
        } else if (!inLoading) {
          PerformEntry(defaultEntry_, px, py);
        }
      }
      // Drops an older recorded click once deferral has ended, so it cannot be carried out later.
      if (!deferral) {
        pendingClick_ = 0;
        pendingEntry_.Reset();
      }
    } else {
      // 11g.
      if (deferral) {
        pendingClick_ = 2;
      } else {
        // The copies are made before Open, which reports their sizes to the script. They also
        // outlast the rebuilding of main_ while the script's menu is shown.
        if (scripted_) {
          scriptEntries_ = main_;
          scriptGroups_ = groupOrder_;
        }
        Open(px, py);
        pendingClick_ = 0;
      }
      pendingEntry_.Reset();
    }
    // 11h.
    override_.clear();
    main_ = ranked;
  }
  // 12.
  skipNextInput_ = false;
}

void MiniMenu::OpenSubMenu(int32_t position) {
  if (position < 0 || position >= static_cast<int32_t>(groupOrder_.size())) return;
  const SharedRef<MiniMenuGroup>& group = groupOrder_[static_cast<size_t>(position)];
  // A lone entry is already performed by clicking the group's row, so it needs no submenu.
  if (group->entries.size() <= 1) return;
  text::Font* font = current_->GetFont();
  const int32_t rowHeight = current_->RowHeight();
  int32_t width = font != nullptr ? text::Font::MeasureTextWidth(texts_->title, font->Metrics()) : 0;
  for (const SharedRef<MiniMenuEntry>& e : group->entries) width = std::max(width, MeasureEntry(*e, font));
  width += 8;
  const int32_t height = current_->Ascent() + 6 + static_cast<int32_t>(group->entries.size()) * rowHeight +
                         current_->FrameExtra();
  const int32_t screenWidth = host_.ScreenWidth();
  const int32_t screenHeight = host_.ScreenHeight();
  int32_t x = rect_.x + rect_.width;
  // Flips to the left when the right side lacks room: a menu at x 600, 150 wide, with a submenu
  // 100 wide on a screen of 800 would end at 850, so x becomes 500.
  if (x + width > screenWidth) x = rect_.x - width;
  // The lower bound is applied last, so a submenu wider than the screen starts at 0.
  x = std::max(std::min(x, screenWidth - width), 0);
  int32_t y = rect_.y + position * rowHeight;
  y = std::max(std::min(y, screenHeight - height), 0);
  subRect_ = {x, y, width, height};
  openGroup_ = group;
}

void MiniMenu::Open(float px, float py) {
  // 1. Scripted: the scripts show the menu.
  if (scripted_) {
    // The scripted menu has its own flag and leaves open_ alone, so Update keeps handling presses
    // and AddEntryEx keeps accepting entries.
    scriptMenuOpen_ = true;
    host_.SetMenuIndicator(true);
    host_.RunTrigger(kMenuTriggerType, 0, {static_cast<int32_t>(px), static_cast<int32_t>(py),
                             static_cast<int32_t>(scriptEntries_.size()), static_cast<int32_t>(scriptGroups_.size())});
    return;
  }
  // 2.
  if (!host_.AlwaysOpen()) {
    if (main_.size() <= 1) return;
    // Two entries with the alternative walk on top leave only one other row, which is not worth a
    // menu.
    if (alternativeWalk_ && main_.size() == 2 && topEntry_ && topEntry_->verb == alternativeWalkVerb_) return;
  }
  // 3.
  text::Font* font = current_->GetFont();
  if (font == nullptr) return;
  // 4. Width.
  int32_t width = text::Font::MeasureTextWidth(texts_->title, font->Metrics());
  if (!grouped_) {
    for (const SharedRef<MiniMenuEntry>& e : main_) width = std::max(width, MeasureEntry(*e, font));
  } else {
    for (const SharedRef<MiniMenuGroup>& g : groupOrder_) {
      if (g->entries.empty()) continue;
      const MiniMenuEntry& first = *g->entries.front();
      // An entry with a target but no verb is measured with its arrow, so that the arrow fits in
      // the row.
      const std::string text = !first.target.empty() && first.verb.empty() ? first.target + "  >" : GetEntryLabel(first);
      width = std::max(width, text::Font::MeasureTextWidth(text, font->Metrics()));
    }
  }
  width += 8 + 10;
  // 5. Height.
  const int32_t rows = static_cast<int32_t>(grouped_ ? groupOrder_.size() : main_.size());
  const int32_t height = rows * current_->RowHeight() + HeaderHeight() + current_->FrameExtra();
  // 6. Position.
  const int32_t screenWidth = host_.ScreenWidth();
  const int32_t screenHeight = host_.ScreenHeight();
  // Centred on the pointer, then kept on the screen: px 30 with a width of 138 gives -39, which
  // becomes 0.
  int32_t x = static_cast<int32_t>(px) - width / 2;
  x = std::max(std::min(x, screenWidth - width), 0);
  int32_t y = static_cast<int32_t>(py);
  y = std::max(std::min(y, screenHeight - height), 0);
  rect_ = {x, y, width, height};
  // 7.
  open_ = true;
  host_.SetMenuIndicator(true);
}

// Carries out what Update recorded, at the position given now. The record is cleared in any case,
// so a click that falls into loading is dropped and not repeated.
void MiniMenu::ProcessPendingClick(float px, float py) {
  if (pendingClick_ == 1 && pendingEntry_) {
    if (host_.ClientState() != kInGameLoading) PerformEntry(pendingEntry_, px, py);
  } else if (pendingClick_ == 2) {
    Open(px, py);
  }
  pendingClick_ = 0;
  pendingEntry_.Reset();
}

// Runs the entry's handler, sets the click marker and then ends an active selection. Update and
// ProcessPendingClick both perform entries through here.
void MiniMenu::PerformEntry(const SharedRef<MiniMenuEntry>& entry, float px, float py) {
  if (!entry) return;
  const MiniMenuAction& action = *entry->action;
  const int32_t code = action.Code;
  // Cancel and a walk with subject 1 skip the handler and marker, but still go on to end an active
  // selection below.
  const bool skipToSelection = (code == 23 && entry->args[1] == 1) || code == 1006;
  const Handler& handler = handlers_[action.Position];
  if (!skipToSelection && handler) {
    // Stored before the handler runs, so the handler can already read the position of this action.
    lastActionX = static_cast<int32_t>(px);
    lastActionY = static_cast<int32_t>(py);
    // The argument may refer to a member that the handler resets, so this copy keeps the entry
    // alive and nothing after the call reads entry again.
    const SharedRef<MiniMenuEntry> keep = entry;  // the handler may clear the lists
    handler(*this, keep);
    // 2. The click marker.
    int32_t kind = 0;
    if (code == 23 || code == 60 || code == 59) {
      kind = 1;
    } else if (action.Kind != 1 && action.Kind != 9) {
      kind = 2;
    }
    // Kind 0 leaves an earlier marker as it is; otherwise the age restarts, and Update counts it
    // up.
    if (kind != 0) {
      markerKind_ = kind;
      markerX_ = static_cast<int32_t>(px);
      markerY_ = static_cast<int32_t>(py);
      markerAge_ = 0;
    }
  }
  // 3.
  if (code != 25 && host_.Selection().active) host_.RunFocusedComponentHook();
}

// Runs the handler alone: unlike PerformEntry it records no position, sets no click marker and
// does not end a selection.
void MiniMenu::RunAction(const SharedRef<MiniMenuEntry>& entry) {
  if (!entry) return;
  const Handler& handler = handlers_[entry->action->Position];
  if (!handler) return;
  const SharedRef<MiniMenuEntry> keep = entry;
  handler(*this, keep);
}

void MiniMenu::SetStyle(const int32_t values[12]) {
  // Closes first because the open rectangles were sized with the old style's metrics.
  Close(1);
  full_ = std::make_unique<FullMiniMenuStyle>(host_);
  full_->Configure(values);
  // Must follow the replacement, since current_ may have pointed at the style object just
  // destroyed.
  current_ = full_.get();
}

// Discards the configured values by building a fresh full style, and moves current_ to the simple
// one so that it does not point at the old object.
void MiniMenu::ResetStyle() {
  full_ = std::make_unique<FullMiniMenuStyle>(host_);
  current_ = simple_.get();
}

// Draws only the native list; in scripted mode the scripts do the drawing. Override entries are
// drawn flat, without groups or a submenu.
void MiniMenu::Draw(Renderer2D& renderer) {
  if (!open_ || scripted_) return;
  if (!override_.empty()) {
    current_->DrawFlat(*this, renderer, rect_, override_, false);
  } else {
    current_->DrawMenu(*this, renderer, rect_, main_, grouped_, subRect_, openGroup_, groupOrder_);
  }
}

}  // namespace hlx
