#pragma once
// Readable names for mangled ones, used to name types in the writer's registration
// messages. Every status is 0 on success, otherwise the runtime demangler's negative
// status (-1 out of memory, -2 not a valid mangled name, -3 invalid argument).

#include <string>
#include <typeinfo>

namespace tormo::util {

class gcc_demangler {
public:
    // Accepts function and data names ("_Z...") as well as bare type names. On failure
    // the output is left as it was.
    static int demangle_abi_name(const std::string& mangled, std::string& output);
    // Like demangle_abi_name, but a trailing "@plt" (and whatever follows it) is kept
    // as it is after the demangled part.
    static int demangle_name(const std::string& name, std::string& output);
    // The demangled name, or the name unchanged when it cannot be demangled.
    static std::string demangle_name(const std::string& name);
    // The demangled name of the symbol holding address; -3 when there is none.
    static int demangle_address(const void* address, std::string& output);
    // The same, or the empty string on failure.
    static std::string demangle_address(const void* address);
};

namespace details {

template <class T>
std::string demangled_type_name() {
    return gcc_demangler::demangle_name(typeid(T).name());
}

}  // namespace details

}  // namespace tormo::util
