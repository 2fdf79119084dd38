// The version handshake with the host: the version answer and the handshake word it keeps.
#include <cstddef>
#include <cstdint>

#include "host/runtime.h"
#include "module/filter_command.h"

namespace {

// The handshake data folded into the word when it is seeded.
constexpr uint8_t kHandshakeTable[21] = {0x5A, 0x56, 0x46, 0x49, 0x4C, 0x54, 0x45,
                                         0x52, 0x01, 0x15, 0x00, 0x00, 0x7E, 0x3C,
                                         0xA9, 0x12, 0xD4, 0x60, 0x8B, 0xF1, 0x27};
constexpr uint32_t kHandshakeMarker = 0x5A564652;
constexpr uint32_t kHandshakeWords[3] = {0x9E3779B9u, 0x85EBCA6Bu, 0xC2B2AE35u};

uint32_t g_handshakeWord = 0;

// One step of an FNV-1a style fold of a 32-bit value, byte by byte.
uint32_t fold(uint32_t word, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        word ^= (value >> shift) & 0xFFu;
        word *= 16777619u;
    }
    return word;
}

uint32_t seededWord(uint32_t value) {
    uint32_t word = value ^ 2166136261u;
    for (uint8_t b : kHandshakeTable) {
        word ^= b;
        word *= 16777619u;
    }
    word = fold(word, kHandshakeMarker);
    for (uint32_t w : kHandshakeWords) word = fold(word, w);
    return fold(word, kZvApiVersion);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) uint32_t zvrxGetApiVersion(uint32_t value) {
    uint32_t result;
    if (g_handshakeWord == 0) {
        g_handshakeWord = seededWord(value);
        result = kZvApiVersion;
    } else {
        result = value ^ g_handshakeWord;
        g_handshakeWord = result;
    }
    if (value == 0) g_handshakeWord = 0;
    return result;
}
