// Message digests as lower-case hexadecimal text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantorel::sys {

// `bytes` as lower-case hexadecimal digits, two a byte.
std::string Hex(std::string_view bytes);

// CRC-32 of `bytes` as PNG chunks and zip entries use it.
std::uint32_t Crc32(std::string_view bytes);

// MD5 of `bytes`: 32 hexadecimal digits.
std::string MD5Hex(std::string_view bytes);

// SHA-256 of `bytes`: 64 hexadecimal digits.
std::string SHA256Hex(std::string_view bytes);

}  // namespace vantorel::sys
