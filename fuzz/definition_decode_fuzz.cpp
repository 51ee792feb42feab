// Definition files of each decoder family from arbitrary bytes: the decode
// reads only inside the buffer and answers Done, Pending or Failed.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "definitions/bulk/DefinitionPool.h"
#include "definitions/types/EnvironmentDefinition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hlx;
  if (size == 0) return 0;
  // The first byte picks the decoder; the rest is the file.
  ByteBuffer buffer;
  buffer.Resize(size - 1);
  if (size > 1) std::memcpy(buffer.Data(), data + 1, size - 1);
  buffer.SetPosition(0);
  DefinitionRef<Definition> definition;
  switch (data[0] % 2) {
    case 0: definition = DefinitionRef<Definition>(MakePooledDefinition<EnvironmentDefinition>(nullptr, 1)); break;
    default: definition = DefinitionRef<Definition>(MakePooledDefinition<ParamOnlyDefinition>(nullptr, 1)); break;
  }
  if (!definition) return 0;
  const AssetStatus& status = definition->Decode(buffer);
  if (IsDone(status)) definition->PostDecode();
  return 0;
}
