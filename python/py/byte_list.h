#pragma once
// The two read-only views of a byte list (`vector_of_unsigned_char`): a str and a
// bytearray, each a new copy of the bytes.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/python/object.hpp>

namespace tormo::extracted {

// The bytes as a string; Python decodes it as UTF-8 when it receives it.
inline std::string vec_as_str(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

inline boost::python::object vec_as_byte_arr(const std::vector<std::uint8_t>& bytes) {
    PyObject* array = PyByteArray_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<Py_ssize_t>(bytes.size()));
    if (array == nullptr) boost::python::throw_error_already_set();
    return boost::python::object(boost::python::handle<>(array));
}

}  // namespace tormo::extracted
