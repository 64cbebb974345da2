// The first bytes at a position as one number, and a hashed bitmap of such
// numbers: how WordMatcher and VariantMatcher tell, with one multiply and
// one load, whether a position may start a word.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace verbalint::prefix_key {

// 16 KiB per bitmap at the least: small enough for the L1 cache, and with a
// few hundred keys about one position in 400 passes without being a key.
inline constexpr int kBitmapBits = 17;
// At the most 2^26 bits (8 MiB), which a million keys leave about 1.5% full.
inline constexpr int kMaxBitmapBits = 26;

// The bits of a bitmap for keys: at least 64 bits a key, so that past a few
// thousand keys the share of positions that pass without being a key stays
// near 1.5% instead of rising towards all of them.
inline int BitmapBitsFor(std::size_t keys)
{
    int bits = kBitmapBits;
    while (bits < kMaxBitmapBits && (std::size_t{1} << bits) < keys * 64) ++bits;
    return bits;
}

inline std::uint64_t Load64(const char* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The first len bytes (at most 8) of an 8-byte load, as one number.
inline std::uint64_t Key(std::uint64_t loaded, std::size_t len)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return loaded >> (8 * (8 - len));
#else
    return len == 8 ? loaded : loaded & ((std::uint64_t{1} << (8 * len)) - 1);
#endif
}

// The same for the first len bytes of bytes, with zero bytes past its end.
inline std::uint64_t KeyOf(std::string_view bytes, std::size_t len)
{
    char buf[8] = {};
    std::memcpy(buf, bytes.data(), std::min(len, bytes.size()));
    return Key(Load64(buf), len);
}

// The top bits of the key's product with a constant: bits of them (1 to 32),
// as a table or bitmap of 2^bits places needs.
inline std::uint32_t Hash(std::uint64_t key, int bits = kBitmapBits)
{
    return static_cast<std::uint32_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - bits));
}

inline unsigned TestBit(const std::uint64_t* bits, std::uint32_t i)
{
    return static_cast<unsigned>(bits[i >> 6] >> (i & 63)) & 1u;
}

inline void SetBit(std::vector<std::uint64_t>& bits, std::uint32_t i)
{
    bits[i >> 6] |= std::uint64_t{1} << (i & 63);
}

}  // namespace verbalint::prefix_key
