// Texture fixtures from tools/texgen, the texture-file writer written from
// the producer's side: single files with the pixels a reader must get
// (files.json), and a cache folder with textures in archives 52, 54 and 55
// (textures.json). Each is made once per test program.
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

#include "tests/cache/vs5_fixture.h"

namespace hlx::test {

struct TexGenFolder {
  std::string dir;
  Json::Value records;

  const Json::Value* Find(const std::string& name) const {
    for (const Json::Value& record : records) {
      if (record["name"].asString() == name) return &record;
    }
    return nullptr;
  }
  std::vector<uint8_t> Bytes(const std::string& relative) const { return ReadBytes(dir + "/" + relative); }
};

inline TexGenFolder MakeTexGen(const std::string& command, const std::string& listName) {
  static ScratchFolder root;
  TexGenFolder made;
  const std::string dir = root.Path() + "/" + command;
  const std::string line =
      std::string(HLX_PYTHON) + " " + ToolPath("texgen/texgen.py") + " " + command + " --out " + dir + " > " + dir + ".log 2>&1";
  if (std::system(line.c_str()) == 0) {
    made.dir = dir;
    made.records = ReadJson(dir + "/" + listName);
  }
  return made;
}

inline const TexGenFolder& TextureFiles() {
  static const TexGenFolder folder = MakeTexGen("files", "files.json");
  return folder;
}

inline const TexGenFolder& TextureCache() {
  static const TexGenFolder folder = MakeTexGen("cache", "textures.json");
  return folder;
}

}  // namespace hlx::test
