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

int64_t JsonInteger(const Json::Value& root, const char* key) {
  if (!root.isObject()) return 0;
  const Json::Value& value = root[key];
  return value.isIntegral() ? value.asInt64() : 0;
}

}  // namespace hlx
