#include "interface/EntityIdTable.h"

#include <algorithm>

#include "model/node/TransformNode.h"
#include "scene/node/SceneNode.h"

namespace hlx::components {
namespace {

// A world entity of the table: a plain scene node on a fresh transform.
constexpr int32_t kEntityTableNodeKind = 0;

SharedRef<SceneNode> CreateTableEntity(const SharedRef<SceneOwner>& owner) {
  TransformNode* transform = TransformNode::Create(TransformNode::kInlineChildren);
  if (transform == nullptr) return {};
  SharedRef<SceneNode> node = MakeShared<SceneNode>(transform, owner, kEntityTableNodeKind, 0);
  if (!node) TransformNode::Destroy(transform);
  return node;
}

}  // namespace

EntityIdTable::EntityIdTable(SharedRef<SceneOwner> owner)
    : create_([owner](int32_t) { return CreateTableEntity(owner); }) {}

EntityIdTable::~EntityIdTable() = default;

SharedRef<SceneNode>& EntityIdTable::GetOrCreate(int32_t id, bool create) {
  auto at = std::lower_bound(records_.begin(), records_.end(), id,
                             [](const Record& record, int32_t key) { return record.id < key; });
  if (at != records_.end() && at->id == id) return at->entity;
  empty_.Reset();  // a caller may have written through the last empty answer
  if (!create || !create_) return empty_;
  SharedRef<SceneNode> entity = create_(id);
  if (!entity) return empty_;
  at = records_.insert(at, Record{id, std::move(entity)});
  return at->entity;
}

}  // namespace hlx::components
