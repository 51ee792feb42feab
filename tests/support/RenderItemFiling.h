// Files one node's render item for a pass the way a world frame does: the
// item is filled for the pass's flags, then its models are filed into the
// pass's draw lists.
#pragma once

#include "scene/node/RenderItemSlice.h"
#include "scene/node/SceneDrawPass.h"
#include "scene/node/SceneNode.h"

namespace hlx::test {

inline bool FileRenderItem(SceneNode& node, const SceneDrawPass& pass) {
  return node.FileRenderItem(pass);
}

}  // namespace hlx::test
