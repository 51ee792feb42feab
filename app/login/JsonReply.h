// The sign-in and token services' JSON replies, read the one way both take:
// only an object is kept, and a field is read as text only where it is one.
//
// Plain functions on values the caller owns; any thread.
#pragma once

#include <cstdint>
#include <optional>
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

// The field's text; empty when it is missing, of another kind or `root` is
// no object.
std::string JsonText(const Json::Value& root, const char* key);

// The field as a signed or an unsigned 64-bit integer, or nothing when it is
// missing, of another kind, or a number outside that range (a value such as
// 2^64 - 1 is an integer to the parser, but not a signed 64-bit one): the
// caller treats nothing as a member of an unexpected type. Never throws.
std::optional<int64_t> JsonInteger(const Json::Value& root, const char* key);
std::optional<uint64_t> JsonUnsigned(const Json::Value& root, const char* key);

}  // namespace hlx
