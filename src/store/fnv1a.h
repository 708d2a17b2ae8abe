// FNV-1a, 64 bits: a hash that stays the same across runs, builds and
// platforms, for names that are kept on disk (temporary files, the recovery
// journal's folders) and for fingerprints.
#pragma once

#include <cstdint>
#include <string_view>

namespace notestore {

class Fnv1a {
public:
    // Adds one code unit (a byte, or a UTF-16 unit of a Windows name).
    constexpr void add(std::uint64_t unit)
    {
        value_ ^= unit;
        value_ *= 1099511628211ull;
    }
    // Adds a number as its eight bytes, lowest first.
    constexpr void addBytesOf(std::uint64_t number)
    {
        for (int byte = 0; byte < 8; ++byte)
            add((number >> (8 * byte)) & 0xFF);
    }
    constexpr std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 14695981039346656037ull;
};

// Over the bytes of a text.
constexpr std::uint64_t fnv1a(std::string_view bytes)
{
    Fnv1a hash;
    for (const char c : bytes)
        hash.add(static_cast<unsigned char>(c));
    return hash.value();
}

} // namespace notestore
