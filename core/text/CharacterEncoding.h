// UTF-8 decoding and the mapping of code points to the 8-bit game character set.
//
// Texts are UTF-8 in memory while fonts, packets and cache files use the game
// character set (Windows-1252). These small stateless functions bridge the
// two for the text layout, the byte buffers, client scripts and packets. They
// never fail: malformed UTF-8 degrades to 0 or low ASCII values, and a code
// point without a Windows-1252 byte becomes "?".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hlx {

inline constexpr uint8_t kGameCharUnknown = 63;  // "?"

// Decodes one code point at `position` and advances it; 0 with the position
// unchanged for a null text or a position at or past the length. Forms of
// three bytes (lead 0xE0 and above, four-byte leads included) and two bytes
// (lead 0xC0 to 0xDF) that are cut short give 0 and advance one byte; any
// other byte gives its low seven bits. Continuation bytes are not checked.
uint32_t DecodeUtf8Char(const char* text, uint64_t& position, uint64_t length);

// Number of DecodeUtf8Char steps that consume [first, last).
uint64_t CountUtf8CodePoints(const char* first, const char* last);

// The Windows-1252 byte (0x80 to 0x9F) of one of the 27 characters placed
// there, else 63. Callers handle 1 to 127 and 160 to 255 themselves.
int32_t CodePointToCp1252(int32_t codePoint);

// The unit itself for 0 to 127 and 160 to 255, the Windows-1252 byte (as a
// negative signed value) for the 27 characters above, else 63.
int8_t CodePointToCp1252Char(uint16_t codePoint);

// The game-charset byte of a code point: itself for 0 to 127 and 160 to 255,
// the Windows-1252 byte for the 27 characters of 0x80 to 0x9F, else 63.
uint8_t CodePointToGameChar(uint16_t codePoint);

// Text that must not carry markup (server names, chat, script strings):
// appends `input` to `output` with "<" as "<lt>" and ">" as "<gt>", code
// point 0 (and truncated sequences) dropped, the rest re-encoded as UTF-8.
void EscapeMarkup(std::string& output, std::string_view input);
std::string EscapeMarkup(std::string_view input);

}  // namespace hlx
