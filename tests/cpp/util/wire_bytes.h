#pragma once
// Builds expected payloads by hand: little-endian integers and count-prefixed strings
// packed with shifts, independent of the byte format code under test.

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

namespace tormo::test {

class Bytes {
public:
    Bytes& u8(std::uint64_t value) { return put(value, 1); }
    Bytes& u16(std::uint64_t value) { return put(value, 2); }
    Bytes& u32(std::uint64_t value) { return put(value, 4); }
    Bytes& u64(std::uint64_t value) { return put(value, 8); }
    Bytes& i32(std::int32_t value) { return put(static_cast<std::uint32_t>(value), 4); }
    Bytes& i64(std::int64_t value) { return put(static_cast<std::uint64_t>(value), 8); }
    // A string as it travels: its byte count, then its bytes.
    Bytes& str(std::string_view text) {
        u64(text.size());
        return raw(text);
    }
    Bytes& raw(std::string_view text) {
        bytes_.append(text);
        return *this;
    }
    Bytes& zeros(std::size_t count) {
        bytes_.append(count, '\0');
        return *this;
    }
    // Bytes written as in a dump: "40 00 ff".
    Bytes& hex(std::string_view text) {
        for (std::size_t i = 0; i < text.size();) {
            if (std::isspace(static_cast<unsigned char>(text[i]))) {
                ++i;
                continue;
            }
            bytes_.push_back(static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
            i += 2;
        }
        return *this;
    }
    Bytes& then(const Bytes& more) { return raw(more.bytes_); }

    const std::string& str() const { return bytes_; }
    operator const std::string&() const { return bytes_; }

private:
    Bytes& put(std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
        return *this;
    }

    std::string bytes_;
};

inline Bytes hex(std::string_view text) { return Bytes().hex(text); }

// A readable dump, for failure messages.
inline std::string dump(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        if (!text.empty()) text += ' ';
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

}  // namespace tormo::test
