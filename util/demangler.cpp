/*
 * Turns mangled names into readable ones through the C++ runtime's demangler. An address is first
 * resolved to its symbol by the dynamic linker, then takes the same path as a name.
 */
#include "util/demangler.h"

#include <climits>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>

namespace tormo::util {

int gcc_demangler::demangle_abi_name(const std::string& mangled, std::string& output) {
    int status = INT_MAX;
    char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    if (status != 0) {
        std::free(demangled);
        return status;
    }
    // The demangler allocated this buffer with malloc, so it is copied out before being freed.
    output = demangled;
    std::free(demangled);
    return 0;
}

int gcc_demangler::demangle_name(const std::string& name, std::string& output) {
    const auto plt = name.find("@plt");
    if (plt == std::string::npos) return demangle_abi_name(name, output);
    // For "_Z3foov@plt", plt is 7: "_Z3foov" becomes "foo()", and "@plt" is put back after it.
    const int status = demangle_abi_name(name.substr(0, plt), output);
    output += name.substr(plt);
    return status;
}

std::string gcc_demangler::demangle_name(const std::string& name) {
    std::string output;
    return demangle_name(name, output) == 0 ? output : name;
}

int gcc_demangler::demangle_address(const void* address, std::string& output) {
    Dl_info info{};
    // dladdr can find the loaded object but no symbol covering the address, which leaves dli_sname
    // null.
    if (dladdr(address, &info) == 0 || info.dli_sname == nullptr) return -3;
    return demangle_name(info.dli_sname, output);
}

std::string gcc_demangler::demangle_address(const void* address) {
    std::string output;
    demangle_address(address, output);
    return output;
}

}  // namespace tormo::util
