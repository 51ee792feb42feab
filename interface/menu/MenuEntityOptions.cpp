// The option builders of non-player characters and players, and the
// helpers they share with the world builder.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "interface/menu/MiniMenu.h"

namespace hlx {
namespace {

// Builds the menu entries of NPCs and players, and holds the icon, target, range and depth-sorting
// helpers that the world builder calls too. AddNpcOptions and AddPlayerOptions read the entity's
// info, drop it if its stamp was already recorded, check the entry limit and only then add
// entries, so an actor reached by two paths is offered once per stamp. With a selection active an
// NPC gets at most the use-on entry, while another player keeps the ordinary options as well.
// Levels, teams and attack modes come from playerContext, which has to be filled in beforehand.
constexpr uint32_t kNpcStampKind = 1;
constexpr uint32_t kPlayerStampKind = 2;

}  // namespace

// The argument is the local player's level minus the other's, so negative values, a stronger
// opponent, run towards red. Level 50 against 57 gives -7 and the tag ff3000; equal levels give
// yellow.
const char* LevelColourTag(int32_t d) {
  if (d < -9) return "<col=0xff0000>";
  if (d < -6) return "<col=0xff3000>";
  if (d < -3) return "<col=0xff7000>";
  if (d < 0) return "<col=0xffb000>";
  if (d == 0) return "<col=0xffff00>";
  if (d <= 3) return "<col=0xc0ff00>";
  if (d <= 6) return "<col=0x80ff00>";
  if (d <= 9) return "<col=0x40ff00>";
  return "<col=0x00ff00>";
}

// Tests and records in one call. The kind sits above the 16-bit index so that NPC 7 (0x10007) and
// player 7 (0x20007) do not collide.
bool MiniMenu::StampSeen(int32_t kind, int32_t index, int32_t stamp) {
  const uint32_t key = static_cast<uint32_t>(kind) << 16 | (static_cast<uint32_t>(index) & 0xFFFF);
  auto [it, inserted] = stamps_.try_emplace(key, stamp);
  // An existing key with another stamp is left from an earlier pass; it counts as unseen and is
  // overwritten.
  if (!inserted && it->second == stamp) return true;
  it->second = stamp;
  return false;
}

std::vector<int32_t> MiniMenu::ResolveOptionIcons(const std::vector<int32_t>& iconIds) const {
  std::vector<int32_t> out;
  out.reserve(iconIds.size());
  for (int32_t id : iconIds) {
    const int32_t sprite = host_.IconSprite(id);
    // Icons without a sprite are dropped, so the result can be shorter than the input and
    // positions need not match.
    if (sprite != -1) out.push_back(sprite);
  }
  return out;
}

bool MiniMenu::TargetFilter(int32_t maskBit) const {
  const MenuSelection s = host_.Selection();
  // With no parameter set, the mask bit alone decides. Otherwise the bit is still required before
  // the rule is looked at, and a missing rule lets the target through.
  if (s.targetParam == -1) return (s.targetMask & maskBit) != 0;
  if ((s.targetMask & maskBit) == 0) return false;
  const KeyValueDefinition* rule = host_.TargetRule(s.targetParam);
  if (rule == nullptr) return true;
  return KeyValueDefinition::GetInt(rule, s.targetParam, rule->defaultValue) != rule->defaultValue;
}

void MiniMenu::AddNpcOptionEntry(const SharedRef<SceneNode>& npc, const MenuNpcInfo& info, int32_t slot,
                                 int32_t cursor, const std::string& target, const std::string& verb,
                                 bool deprioritised, const std::vector<int32_t>& spriteIds, bool override,
                                 int32_t category) {
  // Indexed by option slot, then by priority: slot 1 gives action 10, or 2010 when deprioritised.
  // Slot 0 and values out of range use the first row.
  static constexpr int32_t kActions[6][2] = {{9, 2009}, {10, 2010}, {11, 2011}, {12, 2012}, {13, 2013}, {1003, 3003}};
  const int32_t row = slot >= 1 && slot <= 5 ? slot : 0;
  const MiniMenuAction* action = FindMiniMenuAction(kActions[row][deprioritised ? 1 : 0]);
  if (cursor == -1) cursor = host_.DefaultOptionCursor();
  AddEntryEx(verb, target, cursor, action, npc, -1, info.index, 0, 0, info.index, false, true, &spriteIds, override,
             category);
}

void MiniMenu::AddNpcOptions(const MenuWorldEntity& npc, bool override, int32_t stamp) {
  MenuNpcInfo info;
  if (!npc.NpcInfo(info)) return;
  // The stamp is recorded before the limit test, so an NPC turned away by a full menu is not tried
  // again under the same stamp.
  if (StampSeen(kNpcStampKind, info.index, stamp)) return;
  if (main_.size() > static_cast<size_t>(kBuilderEntryLimit)) return;
  AddNpcFromInfo(npc, info, override);
}

// Does no stamp or limit check of its own; AddNpcOptions has done both by then.
void MiniMenu::AddNpcFromInfo(const MenuWorldEntity& npc, const MenuNpcInfo& info, bool override) {
  const MenuNpcDefinition* d = info.definition;
  // 1.
  if (d == nullptr || !d->interactive) return;
  // 2.
  std::string name = info.name;
  if (info.combatLevel != 0) {
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, " (%s%d)", texts_->levelPrefix, info.combatLevel);
    // The colour tag goes before the bracketed level, so the name keeps the colour the caller puts
    // in front of it.
    name += LevelColourTag(playerContext.combatLevel - info.combatLevel);
    name += suffix;
  }
  // 3.
  const std::vector<int32_t> icons = ResolveOptionIcons(d->iconIds);
  const SharedRef<SceneNode> node = npc.Node();
  // 4. Selection mode: only the use-on entry.
  const MenuSelection s = host_.Selection();
  if (s.active) {
    if (TargetFilter(2)) {
      AddEntryEx(s.targetVerb, s.selectedName + " -> " + "<col=ffff00>" + name, s.cursor, FindMiniMenuAction(8),
                 node, -1, info.index, 0, 0, info.index, false, true, &icons, override, 0);
    }
    // Returns even when the filter refuses the NPC: its own options never mix with a selection.
    return;
  }
  // 5.
  const std::string target = "<col=ffff00>" + name;
  const int32_t mode = playerContext.npcMode;
  bool deferred = false;
  auto cursorOf = [&](int32_t i) {
    return static_cast<size_t>(i) < d->cursors.size() ? d->cursors[static_cast<size_t>(i)] : -1;
  };
  auto add = [&](int32_t i, bool deprioritised, int32_t category) {
    AddNpcOptionEntry(node, info, i, cursorOf(i), target, d->ops[static_cast<size_t>(i)], deprioritised, icons,
                      override, category);
  };
  // First pass, from the highest slot down. Attack and Examine are either added in place or held
  // back for the second pass; mode and ordering stay constant through the loop, so both are
  // treated alike.
  for (int32_t i = 5; i >= 0; --i) {
    const std::string& op = d->ops[static_cast<size_t>(i)];
    if (op.empty() || ((info.hideMask >> i) & 1) != 0) continue;
    const bool a = op == texts_->attack;
    const bool e = op == texts_->examine;
    if (!a && !e) {
      add(i, false, 2);
    } else if (deferred) {
      continue;
    } else if (mode == 2) {
      // Only marks that a second pass is needed; the option itself is added there.
      deferred = true;
    } else if (mode == 0 || mode == 1) {
      if (d->ordering == 1) {
        deferred = true;
      } else {
        add(i, false, a ? 0 : 1);
      }
    } else if (mode == 3) {
      // Mode 3 leaves Attack out altogether and keeps Examine.
      if (!a) add(i, false, 1);
    } else {
      add(i, false, a ? 0 : 1);
    }
  }
  if (!deferred) return;
  // Second pass, now ascending and for Attack and Examine alone, which places them after every
  // other option of this NPC.
  for (int32_t i = 0; i <= 5; ++i) {
    const std::string& op = d->ops[static_cast<size_t>(i)];
    if (op.empty() || ((info.hideMask >> i) & 1) != 0) continue;
    const bool a = op == texts_->attack;
    const bool e = op == texts_->examine;
    if (!a && !e) continue;
    // In mode 1 the choice depends on level: a level 40 player facing a level 55 NPC gets the
    // deprioritised action, a level 60 player the normal one. It applies to Examine as well as
    // Attack.
    const bool deprioritised = mode == 2 || (mode == 1 && playerContext.combatLevel < info.combatLevel);
    add(i, deprioritised, a ? 0 : 1);
  }
}

void MiniMenu::SetPlayerOption(int32_t slot, std::string text, int32_t cursor, bool onTop) {
  if (slot < 1 || slot > static_cast<int32_t>(playerOptions.size())) return;
  // The literal word null clears the slot; AddPlayerOptions passes over empty texts.
  if (text == "null") text.clear();
  const int32_t k = slot - 1;
  // Has to be worked out before the text is moved into the slot below.
  const bool attack = texts_ != nullptr && texts_->attack != nullptr && text == texts_->attack;
  PlayerOptionSlot& option = playerOptions[static_cast<size_t>(k)];
  option.text = std::move(text);
  option.cursor = cursor;
  option.deprioritise = onTop ? 1 : 0;
  // The index names one slot holding the attack text. It is dropped when that slot changes to
  // something else, and a further attack slot does not displace it.
  if (attackOptionIndex == k && !attack) {
    attackOptionIndex = -1;
  } else if (attackOptionIndex == -1 && attack) {
    attackOptionIndex = k;
  }
}

void MiniMenu::AddPlayerOptions(const MenuWorldEntity& player, int32_t stamp) {
  MenuPlayerInfo info;
  if (!player.PlayerInfo(info)) return;
  if (StampSeen(kPlayerStampKind, info.index, stamp)) return;
  if (main_.size() > static_cast<size_t>(kBuilderEntryLimit)) return;
  // 1.
  std::string name = info.displayName;
  if (name.empty()) return;
  const SharedRef<SceneNode> node = player.Node();
  const MenuSelection s = host_.Selection();
  // 2. The local player: only the use-on-self entry.
  if (info.index == playerContext.localIndex) {
    // The use-on-self entry passes 0 where other players' entries carry their index.
    if (s.active && (s.targetMask & 0x10) != 0) {
      AddEntry(s.targetVerb, s.selectedName + " -> " + "<col=ffffff>" + texts_->self, s.cursor,
               FindMiniMenuAction(16), node, -1, 0, 0, 0, info.index, false, true);
    }
    return;
  }
  // 3. Level suffix.
  const int32_t m = playerContext.combatLevel;
  const int32_t l = info.combatLevel;
  char suffix[96];
  if (info.skillLevel == 0) {
    const int32_t a = playerContext.range;
    const int32_t b = info.range;
    // The level is coloured when either range is unknown or the ranges are close enough. Ranges 10
    // and 18 qualify, as 10 is at least 8; 10 and 25 do not, as the gap of 15 exceeds 10.
    if (a == -1 || b == -1 || std::min(a, b) >= std::abs(a - b)) name += LevelColourTag(m - l);
    // The bonus is shown as a separate part: level 80 with a total of 85 reads 80+5.
    if (l < info.combatLevelWithBonus) {
      std::snprintf(suffix, sizeof suffix, " (%s%d+%d)", texts_->levelPrefix, l, info.combatLevelWithBonus - l);
    } else {
      std::snprintf(suffix, sizeof suffix, " (%s%d)", texts_->levelPrefix, l);
    }
    name += suffix;
  } else if (info.skillLevel != -1) {
    std::snprintf(suffix, sizeof suffix, " (%s%d)", texts_->skillPrefix, info.skillLevel);
    name += suffix;
  }
  // 4. Appearance.
  std::string colour = "ffffff";
  bool transformed = false;
  if (info.appearance != nullptr && info.appearance->shown) {
    // Replaces the whole name, so any level or skill suffix built above is discarded.
    name = info.appearance->name;
    if (info.appearance->combatLevel != 0) {
      name += LevelColourTag(m - info.appearance->combatLevel);
      std::snprintf(suffix, sizeof suffix, " (%s%d)", texts_->levelPrefix, info.appearance->combatLevel);
      name += suffix;
    }
    colour = "ffff00";
    transformed = true;
  }
  // 5.
  if (s.active && TargetFilter(8)) {
    // There is no return after this entry; the player's ordinary options still follow it.
    AddEntry(s.targetVerb, s.selectedName + " -> <col=" + colour + ">" + name, s.cursor, FindMiniMenuAction(15), node,
             -1, info.index, 0, 0, info.index, false, true);
  }
  // 6.
  const int32_t mode = playerContext.playerMode;
  // playerSlots_ holds the normal action of option j at j and its deprioritised one at j + 10.
  for (int32_t j = 7; j >= 0; --j) {
    const PlayerOptionSlot& slot = playerOptions[static_cast<size_t>(j)];
    if (slot.text.empty()) continue;
    int32_t index = j;
    if (slot.text == texts_->attack) {
      if (mode == 3) continue;
      const int32_t shift = mode == 2 || (mode == 1 && l > m) ? 10 : 0;
      if (playerContext.team != 0 && info.team != 0) {
        // When both players have a team, the teams override the mode: same team uses the
        // deprioritised action, different teams the normal one. In mode 2, option 1 against
        // another team therefore uses index 1, but index 11 when either has no team.
        index = playerContext.team == info.team ? j + 10 : j;
      } else {
        index = info.attackDeprioritised ? j + 10 : j + shift;
      }
    } else if (slot.deprioritise != 0) {
      index = j + 10;
    }
    AddEntry(slot.text, "<col=" + colour + ">" + name, slot.cursor, playerSlots_[static_cast<size_t>(index)], node,
             -1, info.index, 0, 0, info.index, false, true);
  }
  // 7. The walk entry names the player.
  if (!transformed) {
    // Only the first walk entry is changed. Each later player overwrites the suffix, so the last
    // untransformed one added is the one named.
    for (const SharedRef<MiniMenuEntry>& e : main_) {
      if (e->action->Code == 23) {
        e->suffix = "<col=ffffff>" + name;
        break;
      }
    }
  }
}

// Each axis is tested in whole units, 512 to a tile: the entity may not lie below the minimum, and
// the tiles left after its distance from it must hold its size. With limit 1, offset 0 and minimum
// 1280, a size 1 entity at 1280 passes, while one at 1792 leaves 0 tiles and fails.
bool IsEntityInSceneRange(const MenuWorldEntity& entity, int32_t limit, int32_t offset, int32_t minX, int32_t minZ) {
  const Vector3 p = entity.WorldPosition();
  const int32_t x = static_cast<int32_t>(p.x);
  const int32_t z = static_cast<int32_t>(p.z);
  const int32_t s = entity.Size();
  const int32_t dx = x - offset;
  if (dx < minX) return false;
  if (limit - (dx - minX) / 512 < s) return false;
  const int32_t dz = z - offset;
  if (dz < minZ) return false;
  return limit - (dz - minZ) / 512 >= s;
}

// Largest depthKey first, so the keys must be stored beforehand. The sort is not stable: entities
// of equal depth may come out in either order.
void SortByViewDepth(std::vector<SharedRef<MenuWorldEntity>>& list) {
  // std::sort is an introspective sort with a final insertion pass.
  std::sort(list.begin(), list.end(), [](const SharedRef<MenuWorldEntity>& a, const SharedRef<MenuWorldEntity>& b) {
    return a->depthKey > b->depthKey;
  });
}

}  // namespace hlx
