// ShaderFileStore: the GLSL files that are part of the program, handed out by
// their fixed index with every `#include` resolved.
//
// The table (generated at build time from render/shaders/glsl) holds for each
// of the 112 files the base64 text of its name and the base64 text of its
// zlib-compressed source; the indices are fixed because callers address the
// files by them. A file is decoded on its first request and kept in its slot
// for the rest of the run; `Clear` empties every slot so the next request
// decodes again. A file whose text is empty (an empty file, a corrupt entry,
// or a file not written yet) is never kept and is decoded at every request.
//
// Includes name the full path from the table ("lighting/brdf/NDF.inc"); every
// directive is replaced by the whole resolved text of its file (no
// include-once rule: files guard themselves). An unknown name stops the
// resolution there, leaving that directive and every later one in the text,
// as does the budget of 100 replacements per file.
//
// Ownership and threads: the store owns the texts; `GetSource` returns a
// pointer valid until `Clear` or the next decoding of the slot. No lock: the
// thread that generates program sources (the main thread) alone uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hlx {

inline constexpr int32_t kShaderFileCount = 112;

struct ShaderFileEntry {
  const char* name;    // base64 text of the file's name
  const char* source;  // base64 text of the zlib stream of its text; null: not written yet
};

// The generated table, in index order.
extern const ShaderFileEntry kShaderFileTable[kShaderFileCount];

class ShaderFileStore {
 public:
  static constexpr int32_t kIncludeBudget = 100;

  // The stored base64 text of the name of file `index` (file 0 for an index
  // outside 0 .. 111).
  static const char* GetName(int32_t index);
  // The decoded name ("Shared/DepthUtils.inc").
  static std::string DecodedName(int32_t index);
  // The include-resolved text of file `index` (0 .. 111), owned by the store.
  static const char* GetSource(int32_t index);
  // The prelude of the file's stage followed by its text, for ".vs" and ".fs"
  // files; the empty string for any other file.
  static std::string GetStageSource(int32_t index);
  // Empties every slot (keeping its storage).
  static void Clear();
  // The index of the file with this exact name, or -1.
  static int32_t FindFile(const char* name, size_t length);
  // Resolves the include directives of `text` in place, at most `budget`
  // replacements; returns the number made.
  static int32_t ResolveIncludes(std::string& text, int32_t budget = kIncludeBudget);
};

// Inflates one zlib stream, appending its bytes to `out`; false on a corrupt
// stream.
bool InflateShaderBlob(const uint8_t* bytes, size_t length, std::string& out);

// Decodes base64 text (the standard alphabet, "=" ends the data); false when
// a group starts with a character outside the alphabet.
bool DecodeShaderBase64(const char* text, std::string& out);

}  // namespace hlx
