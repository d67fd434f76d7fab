#include "tests/cpp/schema/node_id.h"

#include <openssl/evp.h>

#include <stdexcept>
#include <string>

namespace tormo::schema_test {
namespace {

void appendLittleEndian(std::string& bytes, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::uint64_t idFromDigestOf(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1 ||
      length < 8) {
    throw std::runtime_error("MD5 digest failed");
  }
  std::uint64_t id = 0;
  for (int i = 0; i < 8; ++i) id = (id << 8) | digest[i];
  return id | (std::uint64_t{1} << 63);
}

}  // namespace

std::uint64_t namedNodeId(std::uint64_t parentId, std::string_view name) {
  std::string bytes;
  appendLittleEndian(bytes, parentId, 8);
  bytes.append(name);
  return idFromDigestOf(bytes);
}

std::uint64_t methodStructId(std::uint64_t interfaceId, std::uint16_t ordinal, bool results) {
  std::string bytes;
  appendLittleEndian(bytes, interfaceId, 8);
  appendLittleEndian(bytes, ordinal, 2);
  bytes.push_back(results ? 1 : 0);
  return idFromDigestOf(bytes);
}

std::uint64_t groupId(std::uint64_t parentId, std::uint16_t index) {
  std::string bytes;
  appendLittleEndian(bytes, parentId, 8);
  appendLittleEndian(bytes, index, 2);
  return idFromDigestOf(bytes);
}

}  // namespace tormo::schema_test
