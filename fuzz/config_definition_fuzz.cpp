// Definition files of every configuration kind from arbitrary bytes: the
// first byte picks the kind's decoder, the rest is the file. The decode reads
// only inside the buffer and answers Done, Pending or Failed; what a kind
// computes from a decoded definition stays inside its arrays.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "definitions/bulk/DefinitionPool.h"
#include "definitions/types/AnimationDefinition.h"
#include "definitions/types/AnimationSetDefinition.h"
#include "definitions/types/BodyKitDefinition.h"
#include "definitions/types/DataTableDefinition.h"
#include "definitions/types/GroundDefinitions.h"
#include "definitions/types/KeyValueTableDefinition.h"
#include "definitions/types/MapElementDefinition.h"
#include "definitions/types/OverheadDefinitions.h"
#include "definitions/types/SmallDefinitions.h"
#include "definitions/types/TaskDefinition.h"
#include "definitions/types/VariableDefinitions.h"

namespace {

using namespace hlx;

template <typename T>
DefinitionRef<Definition> Make() {
  return DefinitionRef<Definition>(MakePooledDefinition<T>(nullptr, 1));
}

constexpr DefinitionRef<Definition> (*kMakers[])() = {
    &Make<FlagSetDefinition>,        &Make<SpriteRefDefinition>,      &Make<ItemContainerDefinition>,
    &Make<ParamDefinition>,          &Make<CompactRecordDefinition>,  &Make<CursorDefinition>,
    &Make<VariableDefinition>,       &Make<VarBitDefinition>,         &Make<BodyKitDefinition>,
    &Make<GroundUnderlayDefinition>, &Make<GroundOverlayDefinition>,  &Make<OverheadMarkDefinition>,
    &Make<OverheadBarDefinition>,    &Make<AnimationSetDefinition>,   &Make<AnimationDefinition>,
    &Make<TaskDefinition>,           &Make<MapElementDefinition>,     &Make<KeyValueTableDefinition>,
    &Make<DataTableDefinition>,      &Make<DataRowDefinition>,
};
constexpr size_t kKinds = sizeof kMakers / sizeof kMakers[0];

// What readers compute from a decoded definition.
void Use(Definition& d) {
  if (auto* set = dynamic_cast<AnimationSetDefinition*>(&d)) {
    for (int32_t current : {-1, 0, 7}) set->PickNext(current);
    for (int32_t id : set->idleAnimations) set->PickNext(id);
  } else if (auto* table = dynamic_cast<KeyValueTableDefinition*>(&d)) {
    bool found = false;
    for (int32_t key : {-1, 0, 1, 255}) table->Find(key, found);
    table->BuildValueIndex();
  } else if (auto* container = dynamic_cast<ItemContainerDefinition*>(&d)) {
    container->ValueOf(7);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  ByteBuffer buffer;
  buffer.Resize(size - 1);
  if (size > 1) std::memcpy(buffer.Data(), data + 1, size - 1);
  buffer.SetPosition(0);
  DefinitionRef<Definition> definition = kMakers[data[0] % kKinds]();
  if (!definition) return 0;
  if (IsDone(definition->Decode(buffer))) {
    definition->PostDecode();
    Use(*definition);
  }
  return 0;
}
