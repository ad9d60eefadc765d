#include "sys/digest.h"

#include <openssl/evp.h>

namespace vantorel::sys {

namespace {

std::string hexDigest(std::string_view bytes, const EVP_MD* md) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &len, md, nullptr);
    return Hex(std::string_view(reinterpret_cast<const char*>(digest), len));
}

}  // namespace

std::string Hex(std::string_view bytes) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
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
