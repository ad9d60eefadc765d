// CRC-32, MD5 and SHA-256 digests (zlib, OpenSSL) and the hexadecimal text of bytes.
#include "sys/digest.h"

#include <algorithm>

#include <openssl/evp.h>
#include <zlib.h>

namespace vantorel::sys {

namespace {

// EVP_Digest sets `len` to the digest's real size, 16 bytes for MD5 and 32 for SHA-256, so Hex is
// given only that part of the larger buffer.
std::string hexDigest(std::string_view bytes, const EVP_MD* md) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &len, md, nullptr);
    return Hex(std::string_view(reinterpret_cast<const char*>(digest), len));
}

}  // namespace

std::uint32_t Crc32(std::string_view bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most uInt bytes a call.
    while (!bytes.empty()) {
        // A chunk of at most 2^30 bytes fits uInt, where casting a larger size directly could drop
        // its high bits. The running `crc` goes into each call, so 2.5 GiB read in three chunks
        // gives the same value as one pass.
        auto n = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1u << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), n);
        bytes.remove_prefix(n);
    }
    return static_cast<std::uint32_t>(crc);
}

std::string Hex(std::string_view bytes) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // Plain char may be signed: without the cast, byte 0xe9 would shift to a negative index.
        // As unsigned it gives "e", then "9".
        auto b = static_cast<unsigned char>(c);
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

std::string MD5Hex(std::string_view bytes) {
    return hexDigest(bytes, EVP_md5());
}

std::string SHA256Hex(std::string_view bytes) {
    return hexDigest(bytes, EVP_sha256());
}

}  // namespace vantorel::sys
