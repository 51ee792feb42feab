// ComponentDefinitionLookups: what the component instructions read of the
// game definitions -- an item's view values for a component that shows it,
// an entity definition's model lists and replacement tables for a model
// customisation, and a parameter's defaults -- answered from the definition
// manager once it is loaded (before that: the empty definitions).
//
// Does not own the definition manager, which may be null. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "interface/ComponentOperationAdapter.h"

namespace hlx {

class DefinitionManager;

class ComponentDefinitionLookups final : public ComponentOperationSource {
 public:
  explicit ComponentDefinitionLookups(DefinitionManager* definitions) : definitions_(definitions) {}

  bool ItemView(int32_t item, ItemViewValues& out) override;
  bool EntityModel(int32_t definition, EntityModelValues& out) override;
  void ParamDefaults(int32_t param, int32_t& intDefault, std::string& stringDefault) override;

 private:
  DefinitionManager* definitions_;
};

}  // namespace hlx
