#include "app/login/JsonReply.h"

#include <json/json.h>

#include <exception>
#include <memory>

namespace hlx {

Json::Value ParseJsonObject(const std::vector<uint8_t>& body) {
  Json::Value root;
  try {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const char* begin = reinterpret_cast<const char*>(body.data());
    std::string errors;
    if (reader->parse(begin, begin + body.size(), &root, &errors) && root.isObject()) return root;
  } catch (const std::exception&) {
  }
  return Json::Value();
}

std::string JsonText(const Json::Value& root, const char* key) {
  // Indexing any value but an object (or null) by key throws.
  if (!root.isObject()) return std::string();
  const Json::Value& value = root[key];
  return value.isString() ? value.asString() : std::string();
}

// The parser's own range tests decide: its conversions throw on a value they
// reject, and an exception must not leave a reply's reader.
std::optional<int64_t> JsonInteger(const Json::Value& root, const char* key) {
  if (!root.isObject()) return std::nullopt;
  const Json::Value& value = root[key];
  if (!value.isInt64() || !value.isIntegral()) return std::nullopt;
  try {
    return value.asInt64();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<uint64_t> JsonUnsigned(const Json::Value& root, const char* key) {
  if (!root.isObject()) return std::nullopt;
  const Json::Value& value = root[key];
  if (!value.isUInt64() || !value.isIntegral()) return std::nullopt;
  try {
    return value.asUInt64();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace hlx
