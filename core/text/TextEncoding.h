// Text encodings: UTF-8 building, the game character set, base64, hex, the
// key form of player names and the letter rotation of remembered logins.
//
// Text is UTF-8 in memory and the 8-bit game character set (Windows-1252) on
// the wire and in cache files. The conversions never fail: undefined
// game-charset bytes vanish when read, characters the set lacks become "?"
// when written. The character-set table is constant data; the base64 table is
// one process-wide object built on first use (start-up calls it before any
// second thread can) and destroyed at exit. Everything else is stateless.
#pragma once

#include <cstdint>

#include "core/text/String.h"

namespace hlx {

// Code point of every game-charset byte; 0 for the five bytes Windows-1252
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D).
extern const uint16_t (&kGameCharsetToCodePoint)[256];

struct Base64Table {
  char standard[64];   // "A"-"Z", "a"-"z", "0"-"9", "+", "/"
  char variant[64];    // the same with "*" and "-" at 62 and 63
  int32_t decode[128]; // index in either alphabet by 7-bit character, or -1
};

// The process-wide base64 table, built on the first call.
const Base64Table& GetBase64Alphabet();

// Appends the UTF-8 form of one code point: nothing for 0 and above 65535.
template <class Target>
void AppendUtf8CodePoint(uint32_t codePoint, Target& target);

// Code points of the UTF-8 text plus one: the bytes it takes as a
// zero-terminated game-charset string. Empty text gives 1.
uint64_t Utf8Length(const char* text, uint64_t length);

// Replaces the target's contents with the UTF-8 form of the game-charset
// bytes, in the target's storage when it has room; returns the byte count.
template <class Target>
uint64_t GameCharsetToUtf8(const uint8_t* bytes, uint64_t count, Target& target);

// Appends the base64 text of the bytes with the given 64-character alphabet
// (GetBase64Alphabet().standard or .variant), padded with "=".
template <class Target>
void Base64Encode(const uint8_t* bytes, uint64_t count, const char* alphabet, Target& target);

// Appends the byte as two upper-case hexadecimal digits.
template <class Target>
void AppendHex(Target& target, uint8_t byte);

// The key form of a player name, or an empty string when the name is empty
// after trimming separators or has more code points than the mode allows
// (20 for mode 2, else 12).
String NormaliseName(const char* name, uint64_t length, int32_t mode);

// A copy in which every ASCII letter is rotated by 13 places within its case.
HeapString Rot13Copy(const StringBase& source);

}  // namespace hlx
