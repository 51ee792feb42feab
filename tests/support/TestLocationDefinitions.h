// Location definitions as the definition manager hands them out, for tests
// over the test world's map: every id a definition of its own, made at its
// first lookup, one tile wide unless the test gives it another footprint,
// and ready once the test says the definitions have loaded. Main thread only.
#pragma once

#include <cstdint>
#include <map>

#include "definitions/types/LocationDefinition.h"
#include "world/mapsquare/MapAreaLocationLoader.h"

namespace hlx::test {

class TestLocationDefinitions final : public LocationDefinitionSource {
 public:
  struct Size {
    int32_t x = 1;
    int32_t y = 1;
    int16_t offset = 0;
  };

  bool Ready() const override { return ready; }
  DefinitionRef<Definition> Lookup(int32_t id) override {
    auto& made = made_[id];
    if (!made) made = MakeShared<LocationDefinition>(nullptr, id);
    return DefinitionRef<Definition>(made);
  }
  void Footprint(const Definition& definition, int32_t& sizeX, int32_t& sizeY, int16_t& offset) const override {
    const auto it = footprints.find(definition.Id());
    const Size size = it != footprints.end() ? it->second : Size{};
    sizeX = size.x;
    sizeY = size.y;
    offset = size.offset;
  }

  // Whether the definitions have loaded (Ready's answer).
  bool ready = true;
  // Footprints other than one tile, by definition id.
  std::map<int32_t, Size> footprints;

 private:
  std::map<int32_t, DefinitionRef<LocationDefinition>> made_;
};

}  // namespace hlx::test
