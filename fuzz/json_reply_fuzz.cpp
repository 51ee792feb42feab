// Feeds arbitrary bytes to the reader of the sign-in and token services'
// replies: no parser exception may leave it, whatever the nesting, and what
// it answers is an object or nothing, whose fields read as text or integers
// without throwing.
#include <json/json.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/login/JsonReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> body(data, data + size);
  const Json::Value root = hlx::ParseJsonObject(body);
  if (!root.isObject() && !root.isNull()) std::abort();
  for (const char* key : {"access_token", "refresh_token", "expires_in", "exp", "loginCode", "code"}) {
    hlx::JsonText(root, key);
    hlx::JsonInteger(root, key);
  }
  return 0;
}
