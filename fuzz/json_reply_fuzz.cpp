// Feeds arbitrary bytes to the reader of the sign-in and token services'
// replies: no parser exception may leave it, whatever the nesting, and what
// it answers is an object or nothing, whose fields read as text or integers
// without throwing.
#include <json/json.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/login/JsonReply.h"

// The sanitizer keeps the call stack of every block's allocation and free
// for its reports, and this parser's inputs grew that store without bound:
// 2 GB, the fuzzer's limit, after 570,000 inputs, where the same parses
// without the sanitizer stay flat (a smaller quarantine of freed blocks did
// not help, five frames a stack did not either). Without those stacks the
// process levels off near 520 MB (the freed blocks' quarantine among it,
// 1.2 million inputs in 90 s); a report still shows where the bad access was,
// and its input, run again with ASAN_OPTIONS=malloc_context_size=30, shows
// where the block came from.
extern "C" const char* __asan_default_options() { return "malloc_context_size=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> body(data, data + size);
  const Json::Value root = hlx::ParseJsonObject(body);
  if (!root.isObject() && !root.isNull()) std::abort();
  for (const char* key : {"access_token", "refresh_token", "expires_in", "exp", "loginCode", "code"}) {
    hlx::JsonText(root, key);
    hlx::JsonInteger(root, key);
    hlx::JsonUnsigned(root, key);
  }
  return 0;
}
