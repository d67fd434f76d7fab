#pragma once
// The operating-system view of the trace: the executed binaries with their symbols and
// types, the OS of the trace, and at one context the current thread and its process. Most
// answers are handed back whole for the caller to read; the OS description is converted.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <capnp/capability.h>

#include "ossi.capnp.h"

#include "capnp/client/src/typeinfo.h"

namespace tormo::network::ossi {

enum class Family : std::uint32_t { Windows = 0, Linux = 1, Android = 2 };
// Not the wire's order, which puts x64 first.
enum class Archi : std::uint32_t { x86 = 0, x64 = 1, AArch64 = 2 };
enum class Version : std::uint32_t { Windows7 = 0, Windows8 = 1, Windows8_1 = 2, Windows10 = 3, Windows11 = 4 };

struct VersionStruct {
    Version version = Version::Windows7;
};

struct KernelVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::optional<std::uint64_t> patch;
    std::string version_string;
};

struct Os {
    Family family = Family::Windows;
    Archi archi = Archi::x86;
    std::optional<VersionStruct> version;
    std::optional<KernelVersion> kernel_version;
};

namespace impl {
class Ossi;
class Binary;
class OssiContext;
}  // namespace impl

// Every operation waits for its answer directly: an RPC failure (a null capability included)
// reaches the caller as the RPC library's exception.

// One binary of the trace.
class Binary {
public:
    explicit Binary(std::unique_ptr<impl::Binary> body);
    Binary(Binary&& other) noexcept;
    Binary& operator=(Binary&& other) noexcept;
    ~Binary();

    std::string path() const;
    // One page of `symbols` each: at most `fetch_count` from position `resume_index` on, both
    // sent as given. Paging is the caller's business.
    capnp::Response<gen::Ossi::Binary::FunctionSymbolsResults> function_symbols(const std::string& hint,
                                                                                bool case_sensitive,
                                                                                std::uint64_t resume_index,
                                                                                std::uint64_t fetch_count) const;
    capnp::Response<gen::Ossi::Binary::AllFunctionSymbolsResults> all_function_symbols(std::uint64_t resume_index,
                                                                                       std::uint64_t fetch_count) const;
    capnp::Response<gen::Ossi::Binary::DataSymbolsResults> data_symbols(const std::string& hint, bool case_sensitive,
                                                                        std::uint64_t resume_index,
                                                                        std::uint64_t fetch_count) const;
    capnp::Response<gen::Ossi::Binary::AllDataSymbolsResults> all_data_symbols(std::uint64_t resume_index,
                                                                               std::uint64_t fetch_count) const;
    // The registry's capability is not tested: a null one fails at its first request.
    typeinfo::BinaryTypeRegistry type_registry() const;

private:
    std::unique_ptr<impl::Binary> impl_;
};

class Ossi {
public:
    explicit Ossi(std::unique_ptr<impl::Ossi> body);
    Ossi(Ossi&& other) noexcept;
    Ossi& operator=(Ossi&& other) noexcept;
    ~Ossi();

    // The binary's capability is not tested: a null one fails at its first request.
    Binary binary(const std::string& path) const;
    // `executedBinaries`: the paths of the binaries executed, matching `hint` or all of them.
    capnp::Response<gen::Ossi::ExecutedBinariesResults> executed_binaries(const std::string& hint) const;
    capnp::Response<gen::Ossi::AllExecutedBinariesResults> all_executed_binaries() const;
    // Empty when the server knows no OS. Throws "Unsupported OS family", "Unsupported OS
    // archi" or "Unsupported OS version" for a value this client does not know, tested in
    // that order.
    std::optional<Os> os() const;

private:
    std::unique_ptr<impl::Ossi> impl_;
};

// The OS view of one context of the trace.
class OssiContext {
public:
    explicit OssiContext(std::unique_ptr<impl::OssiContext> body);
    OssiContext(OssiContext&& other) noexcept;
    OssiContext& operator=(OssiContext&& other) noexcept;
    ~OssiContext();

    // `thread`: tid and pid.
    capnp::Response<gen::OssiContext::CurrentThreadResults> current_thread() const;
    // `process`: name, pid, ppid and asid.
    capnp::Response<gen::OssiContext::OwnerProcessOfCurrentThreadResults> owner_process_of_current_thread() const;

private:
    std::unique_ptr<impl::OssiContext> impl_;
};

}  // namespace tormo::network::ossi
