// InterfaceSet and Interface: the decoded interfaces by id.
//
// An interface is a group of component files, one record per component, the
// file's position being the component index. InterfaceSet::Get decodes a
// group the first time it is asked for (when the data source holds files for
// the id) and keeps the Interface until it is unloaded; a group without files
// answers Failed and leaves no trace, so a later call tries again. The
// decoder reads every record through a bounded reader: a record that ends
// early, names a type that makes no component or holds a value its class
// cannot take leaves a hole in the component table (an empty reference), as
// does a file of length 0.
//
// The set owns its map of shared Interface references; interfaces come from
// a pool of 128 (the heap beyond). The data source is not owned. Main thread
// only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/containers/SharedRef.h"
#include "interface/Component.h"

namespace hlx {

class ByteBuffer;

enum class InterfaceStatus : uint8_t { Ready, Pending, Failed };

// Where interface files come from (the definition manager's file lists).
class InterfaceDataSource {
 public:
  virtual ~InterfaceDataSource() = default;
  // The data source reached its ready state with no requests pending.
  virtual bool Ready() const = 0;
  // The component files of an interface in file order; null or empty when
  // the interface is not available.
  virtual const std::vector<std::vector<uint8_t>>* InterfaceFiles(int32_t id) const = 0;
  // The interfaces the client starts with (login screen, lobby); false
  // when the data names none.
  virtual bool StartConfiguration(int32_t& firstInterface, int32_t& secondInterface) const = 0;
};

class Interface {
 public:
  int32_t id = -1;
  std::string name;      // the interface's group name, when its source gives one
  ChildList components;  // entry i: component index i (empty for a hole)
  ChildList roots;       // parent index 0xFFFF, in file order
  ChildList secondRoots;
  uint8_t flag = 0;
  const ChildList& RootList() const { return secondRoots.empty() ? roots : secondRoots; }
  // The hidden state of a component (child index -1) or of a run-time child
  // of the container at the index, in every list that holds it.
  void SetComponentHidden(int32_t componentIndex, int32_t childIndex, uint8_t state);
};

using ComponentFactory = std::function<SharedRef<Component>(InterfaceSet*, uint8_t type, uint16_t kind)>;

class ComponentClientServices;

class InterfaceSet {
 public:
  InterfaceSet(const InterfaceDataSource* source, ComponentFactory factory);
  InterfaceSet(const InterfaceSet&) = delete;
  InterfaceSet& operator=(const InterfaceSet&) = delete;

  InterfaceStatus Get(int32_t id, SharedRef<Interface>& out, uint8_t flag = 0);
  InterfaceStatus GetComponent(int32_t uid, SharedRef<Component>& out);
  InterfaceStatus GetChild(int32_t uid, int32_t childIndex, SharedRef<Component>& out);
  InterfaceStatus GetComponentOrChild(int32_t uid, int32_t childIndex, SharedRef<Component>& out);
  // Forgets a decoded interface; a missing one is left alone.
  void Unload(int32_t id);
  // Forgets every decoded interface (the client's reset); references held
  // elsewhere keep theirs alive.
  void UnloadAll() { interfaces_.clear(); }
  bool IsLoaded(int32_t id) const { return interfaces_.count(id) != 0; }
  const InterfaceDataSource* Source() const { return source_; }

  // What the components reach of the client (null: nothing); borrowed.
  ComponentClientServices* services = nullptr;

 private:
  const InterfaceDataSource* source_;
  ComponentFactory factory_;
  std::unordered_map<int32_t, SharedRef<Interface>> interfaces_;
};

// Fills `target` from the files; see the header note for holes.
void DecodeInterface(Interface& target, InterfaceSet* set, int32_t id, uint8_t flag,
                     const std::vector<std::vector<uint8_t>>& files, const ComponentFactory& factory);
// Decodes one component record; an empty reference for a record that fails.
SharedRef<Component> DecodeComponent(ByteBuffer& buffer, InterfaceSet* set, const ComponentFactory& factory);

}  // namespace hlx
