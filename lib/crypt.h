#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// A reversible scrambling of printable text under a key, used for the black
// and white lists stored in the settings. A keystream of 5-bit values is
// XORed into the printable ASCII characters 0x20-0x7F, so each stays within
// its block of 32 codes; control bytes and bytes from 0x80 pass unchanged and
// do not advance the stream. The stream does not depend on the data, so
// scrambling twice with the same key restores the text.
namespace vorlund::lib {

// One running keystream. Two of them never share anything, so several texts
// can be scrambled side by side.
struct CryptState {
    std::string key;                   // upper-cased in code page 1252
    std::uint32_t shift_register = 0;  // starts as the sum of the key's bytes
    std::size_t position = 0;          // next key byte to use
};

// A fresh keystream for the key; letter case of the key does not matter.
// An empty key gives a stream of zeros: the text is left as it is.
CryptState CRYPT1_Init(std::string_view key);
// The character scrambled with the next keystream value (control bytes and
// bytes from 0x80 unchanged, without using a value).
char CRYPT1_NextChar(CryptState& state, char c);
// Every byte of the buffer through CRYPT1_NextChar, in place.
void CRYPT_Buffer(CryptState& state, std::span<char> buffer);

// The same steps for a second, independent keystream (kept for the library's
// other programs; equal in every respect to the first).
CryptState CRYPT2_Init(std::string_view key);
char CRYPT2_NextChar(CryptState& state, char c);
void CRYPT2_Buffer(CryptState& state, std::span<char> buffer);

// Scrambles the buffer in place with a fresh keystream for the key, or
// restores it when it was scrambled with the same key. Always true.
bool CRYPT(std::span<char> buffer, std::string_view key);

}  // namespace vorlund::lib
