// Feeds arbitrary bytes to the launcher's hello-reply decoder, with either
// header word. Whatever the bytes, the read stays inside the payload and a
// rejected reply reports failure.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/buffer/ByteBuffer.h"
#include "net/LauncherConnection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  hlx::ByteBuffer reader;
  reader.Resize(size - 1);
  if (size > 1) std::memcpy(reader.Data(), data + 1, size - 1);
  reader.SetPosition(0);
  hlx::LauncherHelloReply reply;
  const bool accepted = hlx::LauncherConnection::DecodeHelloReply(reader, data[0] & 3, reply);
  if (reader.Position() > reader.Capacity()) std::abort();
  if (accepted == reader.Failed()) std::abort();
  return 0;
}
