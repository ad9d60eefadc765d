#include "sys/digest.h"

#include <openssl/evp.h>

namespace vantorel::sys {

namespace {

std::string hexDigest(std::string_view bytes, const EVP_MD* md) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &len, md, nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

}  // namespace

std::string MD5Hex(std::string_view bytes) {
    return hexDigest(bytes, EVP_md5());
}

std::string SHA256Hex(std::string_view bytes) {
    return hexDigest(bytes, EVP_sha256());
}

}  // namespace vantorel::sys
