// MiniMenuAction and InterfaceEventKind: the process-wide descriptor tables
// that menu entries and raised interface events point at instead of
// carrying bare numbers.
//
// Both tables are constant data, complete before main runs and never
// changed; objects are compared by identity. Actions: 63 codes, each with
// the kind of target it acts on (0 none/tile, 1 component, 2 ground item,
// 3 location, 4 non-player character, 7 player, 8 the local player, 9
// map-view area). The handlers are not stored in the static objects: each
// MiniMenu binds its own callables by the action's table position, so a
// handler never outlives the menu whose client it captured. Event kinds:
// 77 positions, each with the hook it runs (-1 none) and a flag.
//
// Lookups answer null for a code without an action or a position outside
// the table. Any thread may read.
#pragma once

#include <array>
#include <cstdint>

namespace hlx {

struct MiniMenuAction {
  int32_t Code = 0;
  int32_t Kind = 0;
  int32_t Position = 0;  // index in the table, in construction order

  // The deprioritised actions (codes of 1000 and above) rank last.
  bool Deprioritised() const { return Code >= 1000; }
  // The "use on" actions offered while a component is selected rank first.
  bool IsSelectionAction() const {
    return Code == 59 || Code == 2 || Code == 8 || Code == 17 || Code == 15 || Code == 16 || Code == 58;
  }
  // 0 selection, 1 normal, 2 deprioritised.
  int32_t Rank() const { return IsSelectionAction() ? 0 : Deprioritised() ? 2 : 1; }
};

inline constexpr int32_t kMiniMenuActionCount = 63;

// The action of a code; null when the code has none.
const MiniMenuAction* FindMiniMenuAction(int32_t code);
// The whole table in construction order.
const std::array<MiniMenuAction, kMiniMenuActionCount>& MiniMenuActions();

struct InterfaceEventKind {
  int32_t HookIndex = -1;  // the component hook the event runs; -1 none
  uint8_t Flag = 0;
};

inline constexpr int32_t kInterfaceEventKindCount = 77;

// The kind at a position; null outside 0..76.
const InterfaceEventKind* GetInterfaceEventKind(int32_t position);

}  // namespace hlx
