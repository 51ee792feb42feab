// EntityIdTable: the world entities by id that the model-sprite component
// takes the entity it shows from. An array of {id, entity} records kept
// sorted by id, ascending and unique; a lookup may create the entity of a
// missing id (a scene node whose transform has room for eight children
// inline, owned by the given scene owner) and insert it at its sorted place.
//
// The table owns its records (each a shared reference, so an entity lives
// while the table or any holder keeps it); the scene owner is shared. The
// array grows when full. Main thread only.
//
// It lives in its own namespace: the client's start-up tables use the same
// name for a family of hash tables.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/containers/SharedRef.h"

namespace hlx {

class SceneNode;
class SceneOwner;

namespace components {

class EntityIdTable {
 public:
  // Makes the entity of an id; empty when it cannot (out of memory).
  using Creator = std::function<SharedRef<SceneNode>(int32_t id)>;

  struct Record {
    int32_t id = 0;
    SharedRef<SceneNode> entity;
  };

  // Entities are made in the scene of `owner` (empty: no scene).
  explicit EntityIdTable(SharedRef<SceneOwner> owner);
  // Entities are made by `creator` (tests, other scenes).
  explicit EntityIdTable(Creator creator) : create_(std::move(creator)) {}
  ~EntityIdTable();

  // The record's shared reference for the id. Missing ids: with create
  // false, a shared empty reference (the table does not grow); with create
  // true, a new entity inserted at its sorted place. A creator that fails
  // leaves the table as it was and answers the empty reference.
  SharedRef<SceneNode>& GetOrCreate(int32_t id, bool create);

  size_t Size() const { return records_.size(); }
  const std::vector<Record>& Records() const { return records_; }
  void Clear() { records_.clear(); }

 private:
  Creator create_;
  std::vector<Record> records_;  // ascending ids
  SharedRef<SceneNode> empty_;
};

}  // namespace components
}  // namespace hlx
