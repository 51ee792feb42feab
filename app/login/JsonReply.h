// The sign-in and token services' JSON replies, read the one way both take:
// only an object is kept, and a field is read as text only where it is one.
//
// Plain functions on values the caller owns; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace hlx {

// The reply's object, or a null value for anything else: a body that is not
// JSON, another kind of value, or one nested deeper than the parser's limit
// (the parser throws there; nothing of it leaves this call). Every field of
// the null value reads as missing.
Json::Value ParseJsonObject(const std::vector<uint8_t>& body);

// The field's text, or integer; empty or 0 when it is missing, of another
// kind or `root` is no object.
std::string JsonText(const Json::Value& root, const char* key);
int64_t JsonInteger(const Json::Value& root, const char* key);

}  // namespace hlx
