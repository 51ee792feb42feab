/*
 * Keeps sprite keywords in a sorted vector and rewrites texts with them. Add and Remove find their
 * place by binary search, and each change ends in RebuildIndex, which derives the first bytes and
 * the shortest length. FormatSpriteTag uses these two to skip most positions cheaply before it
 * compares whole keywords.
 */
#include "ops/SpriteKeywordTable.h"

#include <algorithm>

namespace hlx {

namespace {
// Gives the first entry not less than the keyword, possibly end(), so callers must test for end
// and for equality. It relies on the entries being sorted.
std::vector<SpriteKeyword>::iterator LowerBound(std::vector<SpriteKeyword>& entries, const std::string& keyword) {
  return std::lower_bound(entries.begin(), entries.end(), keyword,
                          [](const SpriteKeyword& entry, const std::string& key) { return entry.keyword < key; });
}
}  // namespace

bool SpriteKeywordTable::IsValidKeyword(const std::string& keyword) {
  if (keyword.empty() || keyword.size() > kMaxKeywordLength) return false;
  // Read as unsigned so that bytes from 0x80 up fail the ranges. '<' is left out because
  // FormatSpriteTag takes it as the start of markup before it looks for keywords.
  const uint8_t c = static_cast<uint8_t>(keyword[0]);
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40 && c != 0x3C) || (c >= 0x5B && c <= 0x5F) ||
         (c >= 0x7B && c <= 0x7F);
}

bool SpriteKeywordTable::Add(const std::string& keyword, int32_t first, int32_t second) {
  if (!IsValidKeyword(keyword)) return false;
  auto at = LowerBound(entries, keyword);
  if (at == entries.end() || at->keyword != keyword) entries.insert(at, SpriteKeyword{keyword, first, second});
  RebuildIndex();
  return true;
}

void SpriteKeywordTable::Remove(const std::string& keyword) {
  auto at = LowerBound(entries, keyword);
  if (at != entries.end() && at->keyword == keyword) entries.erase(at);
  RebuildIndex();
}

void SpriteKeywordTable::Clear() {
  entries.clear();
  RebuildIndex();
}

// Starts from nothing each time. Keywords "!!!" and ":)" give the first bytes "!:" and a shortest
// length of 2; no entries give INT_MAX.
void SpriteKeywordTable::RebuildIndex() {
  firstBytes.clear();
  shortestLength = INT_MAX;
  for (const SpriteKeyword& entry : entries) {
    if (entry.keyword.empty()) continue;
    shortestLength = std::min(shortestLength, static_cast<int32_t>(entry.keyword.size()));
    if (firstBytes.find(entry.keyword[0]) == std::string::npos) firstBytes.push_back(entry.keyword[0]);
  }
}

std::string SpriteKeywordTable::FormatSpriteTag(const std::string& text) const {
  if (entries.empty()) return text;
  std::string out;
  out.reserve(text.size());
  bool inMarkup = false;
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (inMarkup || c == '<') {
      // True from '<' until '>' has been copied; an unclosed '<' therefore leaves the rest of the
      // text unchanged.
      inMarkup = c != '>';
      out.push_back(c);
      ++at;
      continue;
    }
    const SpriteKeyword* match = nullptr;
    if (firstBytes.find(c) != std::string::npos && text.size() - at >= static_cast<size_t>(shortestLength)) {
      // The first match in sorted order wins, which is the shortest: with ":)" as 3,4 and ":))"
      // both present, "a:))" becomes "a<sprite=3,4>)".
      for (const SpriteKeyword& entry : entries) {
        if (text.compare(at, entry.keyword.size(), entry.keyword) == 0) {
          match = &entry;
          break;
        }
      }
    }
    if (match == nullptr) {
      out.push_back(c);
      ++at;
      continue;
    }
    out += "<sprite=" + std::to_string(match->first) + "," + std::to_string(match->second) + ">";
    at += match->keyword.size();
  }
  return out;
}

}  // namespace hlx
