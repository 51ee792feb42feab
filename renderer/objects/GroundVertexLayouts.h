// The two vertex layouts of merged static geometry, made once for the
// process: the full 36-byte ground vertex (position, normal, the three
// material slots, texture scales, colour, blend weights, material
// properties) read by every pass but the shadow pass, and the 8-byte
// position-only vertex the shadow pass reads. Their byte order is the one
// the scene-build job writes; padding bytes are kept with their arrays off.
// The layouts are registered with the process's layout registry (programs
// are cached by layout key) and never destroyed before exit; the scene
// renderer empties them when it goes (its static layout owner), and they are
// filled again when a renderer is set up or a ground object asks for them.
// Main thread only.
#pragma once

#include "render/resources/VertexLayout.h"

namespace hlx {

const VertexLayout& GroundVertexLayout();
const VertexLayout& GroundPositionLayout();
// The same two layouts to fill or to empty: the first is the full vertex's,
// filled together with the position layout where either is empty.
VertexLayout* FillGroundVertexLayouts();
VertexLayout* GroundPositionLayoutStorage();

}  // namespace hlx
