// ReusedNodeMap: a hash map whose removals keep their nodes for the next
// insertions.
//
// For records keyed by something that comes and goes all the time (the
// actors entering and leaving the view, a pile's ids and counts): a removed
// entry's node goes to a spare list, up to kSpare of them, and the next
// insertion takes it and writes its key and value there, so that keys
// coming and going take nothing from the heap once the map has held its
// largest count. The map owns its entries and spare nodes. A removal
// leaves a default value in the node it keeps, so that nothing a removed
// value held (references, records) outlives its entry. Not locked.
#pragma once

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace hlx {

template <typename Key, typename Value, size_t kSpare = 64, typename Hash = std::hash<Key>>
struct ReusedNodeMap {
  using Map = std::unordered_map<Key, Value, Hash>;
  Map map;
  std::vector<typename Map::node_type> spare;

  Value* Find(const Key& key) {
    const auto at = map.find(key);
    return at == map.end() ? nullptr : &at->second;
  }
  const Value* Find(const Key& key) const {
    const auto at = map.find(key);
    return at == map.end() ? nullptr : &at->second;
  }
  // Adds the key with the value; the key must not be in the map.
  Value& Add(const Key& key, Value value) {
    if (spare.empty()) return map.emplace(key, std::move(value)).first->second;
    typename Map::node_type node = std::move(spare.back());
    spare.pop_back();
    node.key() = key;
    node.mapped() = std::move(value);
    return map.insert(std::move(node)).position->second;
  }
  // The key's value, added as a default value when it is not there.
  Value& FindOrAdd(const Key& key) {
    if (Value* found = Find(key)) return *found;
    return Add(key, Value{});
  }
  void Remove(const Key& key) {
    const auto at = map.find(key);
    if (at != map.end()) Remove(at);
  }
  // Removes the entry at `at`; answers the entry after it, for sweeps.
  typename Map::iterator Remove(typename Map::iterator at) {
    if (spare.size() >= kSpare) return map.erase(at);
    const auto next = std::next(at);
    at->second = Value{};
    spare.push_back(map.extract(at));
    return next;
  }
  void Clear() {
    map.clear();
    spare.clear();
  }
  // Makes spare nodes until `nodes` are spare (kSpare at most) and room in
  // the map for that many entries, so that the map's first insertions take
  // nothing from the heap either: for a map made once and then kept.
  void MakeSpare(size_t nodes) {
    if (nodes > kSpare) nodes = kSpare;
    map.reserve(map.size() + nodes);
    spare.reserve(nodes);
    Map made;
    while (spare.size() < nodes) spare.push_back(made.extract(made.emplace(Key{}, Value{}).first));
  }
};

}  // namespace hlx
