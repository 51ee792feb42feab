// SpriteKeywordTable: the keywords that chat texts show as small sprite
// images, sorted in byte order (a shorter keyword first on a common prefix),
// each with the two numbers of its sprite tag; plus the first-byte set and
// the shortest keyword length that RebuildIndex derives, and the enabled flag.
//
// Keywords hold 1 to 10 bytes, so a rewrite is bounded by the text length
// times the tag size. The table owns its entries. Main thread only (server
// packets and script operations both change it there).
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace hlx {

struct SpriteKeyword {
  std::string keyword;
  int32_t first = 0;
  int32_t second = 0;
};

class SpriteKeywordTable {
 public:
  static constexpr size_t kMaxKeywordLength = 10;

  // 1 to 10 bytes, starting with punctuation other than '<' and '`'.
  static bool IsValidKeyword(const std::string& keyword);

  // Keeps the order; an existing keyword keeps its numbers. False for an
  // invalid keyword (table unchanged).
  bool Add(const std::string& keyword, int32_t first, int32_t second);
  // Removes the keyword when present; the index is rebuilt in every case.
  void Remove(const std::string& keyword);
  void Clear();
  void RebuildIndex();

  // The text with every keyword outside markup ('<' to '>') replaced by
  // "<sprite=first,second>"; unchanged with an empty table.
  std::string FormatSpriteTag(const std::string& text) const;

  const std::vector<SpriteKeyword>& Entries() const { return entries; }
  const std::string& FirstBytes() const { return firstBytes; }
  int32_t ShortestLength() const { return shortestLength; }

  bool enabled = false;

 private:
  std::vector<SpriteKeyword> entries;
  std::string firstBytes;
  int32_t shortestLength = INT_MAX;
};

}  // namespace hlx
