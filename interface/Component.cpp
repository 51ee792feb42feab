/*
 * Manages a component's hooks and params. The params stay sorted by key with one entry per key,
 * which the binary searches in both the setter and the lookup rely on.
 */
#include "interface/Component.h"

#include <algorithm>

namespace hlx {

Component::Component(InterfaceSet* owner, uint8_t type, uint16_t kind) : owner(owner), type(type), kind(kind) {}

Component::~Component() {
  if (hooks != nullptr) hooks->Clear();
}

void Component::SetParam(const ComponentParam& param) {
  if (params.empty()) params.reserve(4);
  auto it = std::lower_bound(params.begin(), params.end(), param.key,
                             [](const ComponentParam& p, int32_t key) { return p.key < key; });
  if (it != params.end() && it->key == param.key) {
    *it = param;
  } else {
    params.insert(it, param);
  }
}

// The pointer refers into the vector, so a later insert may invalidate it.
const ComponentParam* Component::FindParam(int32_t key) const {
  auto it = std::lower_bound(params.begin(), params.end(), key,
                             [](const ComponentParam& p, int32_t k) { return p.key < k; });
  return it != params.end() && it->key == key ? &*it : nullptr;
}

}  // namespace hlx
