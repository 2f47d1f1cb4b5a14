/*
 * Scrambles printable characters with a keystream that needs a state made by CRYPT1_Init before
 * any CRYPT1_NextChar. The shift register starts as the sum of the upper-cased key's bytes. For
 * each printable character, the next key byte (cycling) is XORed in above the low byte, the
 * register is clocked eight times, and its low 5 bits are XORed into the character. The CRYPT2
 * functions and CRYPT only forward to these steps.
 */
#include "lib/crypt.h"

#include "lib/str.h"

namespace vorlund::lib {
namespace {

constexpr unsigned char kFirstScrambled = 0x20;  // below: control bytes
constexpr unsigned char kFirstUntouched = 0x80;  // from here: 8-bit characters
constexpr std::uint32_t kStepPolynomial = 0x1021;
constexpr std::uint32_t kStepTopBit = 0x8000;
// Only the low 5 bits change, so a character stays in its block: for example 'A' (0x41) XOR 0x1F
// gives 0x5E, still within 0x40-0x5F.
constexpr std::uint32_t kValueMask = 0x1F;  // 5 bits: a block of 32 codes

}  // namespace

CryptState CRYPT1_Init(std::string_view key) {
    CryptState state;
    state.key = upper_1252(key);
    for (const char c : state.key) {
        state.shift_register += static_cast<unsigned char>(c);
    }
    return state;
}

char CRYPT1_NextChar(CryptState& state, char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u < kFirstScrambled || u >= kFirstUntouched) {
        return c;
    }
    // With an empty key there is no key byte to mix in; the position stays
    // at 0 instead of running off the end.
    if (!state.key.empty()) {
        state.shift_register ^=
            static_cast<std::uint32_t>(static_cast<unsigned char>(state.key[state.position])) << 8;
        if (++state.position == state.key.size()) {
            state.position = 0;
        }
    }
    // The register is never cut to 16 bits, so higher bits keep accumulating; only bit 15 decides
    // whether the polynomial is XORed in.
    for (int step = 0; step < 8; ++step) {
        state.shift_register = (state.shift_register & kStepTopBit)
                                   ? (state.shift_register << 1) ^ kStepPolynomial
                                   : (state.shift_register << 1);
    }
    return static_cast<char>(u ^ (state.shift_register & kValueMask));
}

void CRYPT_Buffer(CryptState& state, std::span<char> buffer) {
    for (char& c : buffer) {
        c = CRYPT1_NextChar(state, c);
    }
}

CryptState CRYPT2_Init(std::string_view key) {
    return CRYPT1_Init(key);
}

char CRYPT2_NextChar(CryptState& state, char c) {
    return CRYPT1_NextChar(state, c);
}

void CRYPT2_Buffer(CryptState& state, std::span<char> buffer) {
    CRYPT_Buffer(state, buffer);
}

bool CRYPT(std::span<char> buffer, std::string_view key) {
    CryptState state = CRYPT1_Init(key);
    CRYPT_Buffer(state, buffer);
    return true;
}

}  // namespace vorlund::lib
