// Test fixtures from tools/cachegen, the cache data generator written from
// the producer's side. One Python process runs every command a suite needs,
// because starting Python is the slow part.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/buffer/ByteBuffer.h"

namespace hlx::test {

// A new folder under the system's temporary folder, removed with everything
// in it when the object goes. One that cannot be made (a full disk, say)
// ends the test with the reason: an empty path would put the test's files
// at the root of the file system.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hlx-cachedata-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a scratch folder " + pattern + ": " + std::strerror(errno));
    }
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline ByteBuffer ToBuffer(const std::vector<uint8_t>& bytes) {
  ByteBuffer buffer;
  buffer.Resize(bytes.size());
  if (!bytes.empty()) std::memcpy(buffer.Data(), bytes.data(), bytes.size());
  buffer.SetPosition(0);
  return buffer;
}

inline std::vector<uint8_t> ToVector(const ByteBuffer& buffer) {
  return std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Capacity());
}

// Runs each command line (the arguments after "cachegen.py") in order in one
// Python process; true when all of them succeeded. `folder` holds the
// command list file.
inline bool RunCacheGen(const std::vector<std::vector<std::string>>& commands, const std::string& folder) {
  std::string json = "[";
  for (size_t i = 0; i < commands.size(); ++i) {
    json += i ? ",[" : "[";
    for (size_t j = 0; j < commands[i].size(); ++j) {
      if (j) json += ",";
      json += "\"";
      for (char c : commands[i][j]) {
        if (c == '"' || c == '\\') json += '\\';
        json += c;
      }
      json += "\"";
    }
    json += "]";
  }
  json += "]";
  const std::string listPath = folder + "/cachegen-commands.json";
  WriteText(listPath, json);
  const std::string script =
      "import json, sys; sys.path.insert(0, sys.argv[1]); from cachegen import cachegen; "
      "[cachegen.main(c) for c in json.load(open(sys.argv[2]))]";
  const std::string line = std::string(HLX_PYTHON) + " -c '" + script + "' '" + std::string(HLX_SOURCE_DIR) + "/tools' '" +
                           listPath + "' > '" + folder + "/cachegen.log' 2>&1";
  return std::system(line.c_str()) == 0;
}

// A folder of generated fixtures kept in the build tree and made once for
// every test process: the commands' "{out}" stands for the folder. The name
// carries a hash of the commands and of the generator's sources, so changed
// commands or a changed generator make a new folder. Parallel test processes
// each generate into a private folder and the first rename wins. Answers the
// folder, or an empty text when the generator failed.
using FixtureInputs = std::vector<std::pair<std::string, std::vector<uint8_t>>>;  // file name, bytes

inline std::string FixtureFolder(const std::string& name, std::vector<std::vector<std::string>> commands,
                                 const FixtureInputs& inputs = {}) {
  namespace fs = std::filesystem;
  uint32_t hash = 0x811c9dc5u;
  auto mix = [&hash](const std::string& text) {
    for (unsigned char c : text) hash = (hash * 16777619u) ^ c;
  };
  for (const auto& line : commands) {
    for (const auto& arg : line) mix(arg + "\x01");
  }
  for (const auto& input : inputs) mix(input.first + std::string(input.second.begin(), input.second.end()));
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(std::string(HLX_SOURCE_DIR) + "/tools/cachegen", error)) {
    mix(entry.path().filename().string());
    mix(std::to_string(entry.file_size(error)));
    mix(std::to_string(entry.last_write_time(error).time_since_epoch().count()));
  }
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "-%08x", hash);
  const fs::path root = fs::path(HLX_BINARY_DIR) / "test-fixtures";
  const fs::path final = root / (name + suffix);
  if (fs::exists(final / "ready")) return final.string();
  fs::create_directories(root, error);
  std::string pattern = (root / (name + "-tmp-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return std::string();
  for (const auto& input : inputs) WriteBytes(pattern + "/" + input.first, input.second);
  for (auto& line : commands) {
    for (auto& arg : line) {
      for (size_t at = arg.find("{out}"); at != std::string::npos; at = arg.find("{out}")) arg.replace(at, 5, pattern);
    }
  }
  if (!RunCacheGen(commands, pattern)) {
    fs::remove_all(pattern, error);
    return std::string();
  }
  WriteText(pattern + "/ready", "");
  fs::rename(pattern, final, error);
  if (error) fs::remove_all(pattern, error);  // another process was first
  return fs::exists(final / "ready") ? final.string() : std::string();
}

}  // namespace hlx::test
