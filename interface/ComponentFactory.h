// CreateComponent: the one maker of component objects. The engine kind
// (1337 to 1409) chooses an engine class when the type byte matches its row;
// otherwise the type byte chooses: 0 container, 3 rectangle, 4 text, 5
// sprite, 6 model, 9 line. Types 1, 2, 7, 8 and above 9 make nothing (an
// empty reference). The kind is stored in every component made.
//
// The six common classes come from fixed pools (7168 layers, 4096
// rectangles, 6144 texts, 20480 sprites, 48 models, 256 lines), each with its
// own mutex held only while a slot is taken or given back; a full pool hands
// out a heap object that behaves the same. Engine classes are made one by
// one. Any thread may create; components are used on the main thread.
#pragma once

#include <cstdint>

#include "core/containers/SharedRef.h"
#include "interface/Component.h"

namespace hlx {

class InterfaceSet;

inline constexpr int32_t kLayerPoolSlots = 7168;
inline constexpr int32_t kRectanglePoolSlots = 4096;
inline constexpr int32_t kTextPoolSlots = 6144;
inline constexpr int32_t kSpritePoolSlots = 20480;
inline constexpr int32_t kModelPoolSlots = 48;
inline constexpr int32_t kLinePoolSlots = 256;

SharedRef<Component> CreateComponent(InterfaceSet* owner, uint8_t type, uint16_t kind);

// The pools' use, for tests and the developer console.
struct ComponentPoolUse {
  int32_t layers, rectangles, texts, sprites, models, lines;
};
ComponentPoolUse GetComponentPoolUse();
// Whether a component lives in a pool slot (false: a heap object).
bool IsPooledComponent(const Component& component);

}  // namespace hlx
