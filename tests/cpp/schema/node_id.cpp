/*
 * Each public function lays out a key as bytes, the parent id first and then what tells siblings
 * apart, and id_from_digest_of turns the key into an id. Numbers go into the key least significant
 * byte first, while the digest is read most significant byte first, so the two directions must
 * stay different.
 */
#include "tests/cpp/schema/node_id.h"

#include <openssl/evp.h>

#include <stdexcept>
#include <string>

namespace tormo::schema_test {
namespace {

void append_little_endian(std::string& bytes, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::uint64_t id_from_digest_of(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1 || length < 8) {
        throw std::runtime_error("MD5 digest failed");
    }
    std::uint64_t id = 0;
    for (int i = 0; i < 8; ++i) id = (id << 8) | digest[i];
    return id | (std::uint64_t{1} << 63);
}

}  // namespace

std::uint64_t named_node_id(std::uint64_t parent_id, std::string_view name) {
    std::string bytes;
    append_little_endian(bytes, parent_id, 8);
    bytes.append(name);
    return id_from_digest_of(bytes);
}

std::uint64_t method_struct_id(std::uint64_t interface_id, std::uint16_t ordinal, bool results) {
    std::string bytes;
    append_little_endian(bytes, interface_id, 8);
    append_little_endian(bytes, ordinal, 2);
    // This byte alone separates a method's two structs: ordinal 3 appends 03 00 00 for the
    // parameters and 03 00 01 for the results.
    bytes.push_back(results ? 1 : 0);
    return id_from_digest_of(bytes);
}

std::uint64_t group_id(std::uint64_t parent_id, std::uint16_t index) {
    std::string bytes;
    append_little_endian(bytes, parent_id, 8);
    append_little_endian(bytes, index, 2);
    return id_from_digest_of(bytes);
}

}  // namespace tormo::schema_test
