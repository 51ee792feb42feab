/*
 * Expands a compact list of code and kind pairs, and a few position ranges, into two constant
 * tables, then hands out pointers into them. The builders run once, during static initialisation;
 * lookups afterwards only read. Callers never own or free a returned pointer.
 */
#include "interface/menu/MiniMenuAction.h"

namespace hlx {
namespace {

// A row carries no position: its place in the list supplies it, so inserting or moving a row
// renumbers those after it.
struct CodeKind {
  int32_t code;
  int32_t kind;
};

// code: kind, in construction order.
constexpr CodeKind kActionList[kMiniMenuActionCount] = {
    {2, 3},    {3, 3},    {4, 3},    {5, 3},    {6, 3},    {8, 4},    {9, 4},    {10, 4},   {11, 4},   {12, 4},
    {13, 4},   {15, 7},   {16, 8},   {17, 2},   {18, 2},   {19, 2},   {20, 2},   {21, 2},   {22, 2},   {23, 0},
    {25, 1},   {30, 1},   {44, 7},   {45, 7},   {46, 7},   {47, 7},   {48, 7},   {49, 7},   {50, 7},   {51, 7},
    {52, 7},   {53, 7},   {57, 1},   {58, 1},   {59, 0},   {60, 0},   {1001, 3}, {1002, 3}, {1003, 4}, {1004, 2},
    {1006, 0}, {1007, 1}, {1008, 9}, {1009, 9}, {1010, 9}, {1011, 9}, {1012, 9}, {2009, 4}, {2010, 4}, {2011, 4},
    {2012, 4}, {2013, 4}, {3003, 4}, {2044, 7}, {2045, 7}, {2046, 7}, {2047, 7}, {2048, 7}, {2049, 7}, {2050, 7},
    {2051, 7}, {2052, 7}, {2053, 7},
};

std::array<MiniMenuAction, kMiniMenuActionCount> BuildActions() {
  std::array<MiniMenuAction, kMiniMenuActionCount> out{};
  for (int32_t i = 0; i < kMiniMenuActionCount; ++i) out[i] = {kActionList[i].code, kActionList[i].kind, i};
  return out;
}

std::array<InterfaceEventKind, kInterfaceEventKindCount> BuildEventKinds() {
  std::array<InterfaceEventKind, kInterfaceEventKindCount> out{};
  for (int32_t p = 0; p < kInterfaceEventKindCount; ++p) {
    InterfaceEventKind& k = out[p];
    // Positions outside these keep the default -1; 16 gets hook 16 and flag 1, while 28 gets -1
    // and 0.
    if ((p >= 10 && p <= 27) || p == 30 || p == 73 || p == 76) k.HookIndex = p;
    k.Flag = p >= 15 && p <= 17 ? 1 : 0;
  }
  return out;
}

const std::array<MiniMenuAction, kMiniMenuActionCount> kActions = BuildActions();
const std::array<InterfaceEventKind, kInterfaceEventKindCount> kEventKinds = BuildEventKinds();

}  // namespace

const std::array<MiniMenuAction, kMiniMenuActionCount>& MiniMenuActions() { return kActions; }

// Scans linearly because the list is not sorted by code (3003 stands before 2044); code 7, for
// example, matches nothing and gives null.
const MiniMenuAction* FindMiniMenuAction(int32_t code) {
  for (const MiniMenuAction& action : kActions) {
    if (action.Code == code) return &action;
  }
  return nullptr;
}

const InterfaceEventKind* GetInterfaceEventKind(int32_t position) {
  // This check must precede the unchecked array index.
  if (position < 0 || position >= kInterfaceEventKindCount) return nullptr;
  return &kEventKinds[position];
}

}  // namespace hlx
