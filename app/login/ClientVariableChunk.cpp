/*
 * Walks a chunk entry by entry, letting the definitions decide how many bytes each value takes.
 */
#include "app/login/ClientVariableChunk.h"

#include "core/buffer/ByteBuffer.h"
#include "core/containers/TypedValue.h"
#include "protocol/GameState.h"
#include "protocol/PlayerGroup.h"
#include "script/vm/Variables.h"

namespace hlx {

bool StoreVariableEntries(ByteBuffer& chunk, GameDefinitions* definitions, int32_t domain, VariableStorage& store) {
  // Without definitions no entry can be measured, so an empty chunk succeeds and one with any
  // bytes fails, storing nothing.
  if (definitions == nullptr) return chunk.Remaining() == 0;
  while (chunk.Remaining() > 0) {
    int32_t id = 0;
    TypedValue value;
    if (!ReadTypedVariable(definitions, domain, chunk, id, value)) return false;
    const ScriptVariable* variable = definitions->FindVariable(domain, id);
    if (variable == nullptr) return false;
    store.SetValue(*variable, value);
  }
  return true;
}

}  // namespace hlx
