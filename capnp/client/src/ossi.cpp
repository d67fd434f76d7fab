/*
 * Sends the operating-system requests and turns part of their answers into the client's own types.
 * A method takes its body from impl_, fills in a request on the body's client and waits for the
 * answer on the body's wait scope. Symbol lists, executed binaries, thread and process come back
 * as whole responses; unpack_symbols converts a symbol list when a caller wants plain values. The
 * OS description goes through unpack_os, where an enum value unknown here ends in MalformedAnswer.
 * The binary and the type registry are capabilities: each gets a new wrapper whose body is derived
 * from the one that asked.
 */
#include "capnp/client/src/ossi.h"

#include <stdexcept>
#include <utility>

#include "capnp/client/src/answer_conversions.h"
#include "capnp/client/src/ossi_impl.h"
#include "capnp/client/src/typeinfo_impl.h"
#include "capnp/client/src/wait.h"
#include "capnp/client/src/wire.h"

namespace tormo::network::ossi {

namespace {

using WireOs = gen::Ossi::OS;

// A Cap'n Proto enum can arrive with a number this schema does not list. Such a value matches no
// case and falls through to the throw, so the caller never gets a made-up family.
Family unpack_family(WireOs::Family family) {
    switch (family) {
        case WireOs::Family::WINDOWS: return Family::Windows;
        case WireOs::Family::LINUX: return Family::Linux;
        case WireOs::Family::ANDROID: return Family::Android;
    }
    throw MalformedAnswer("Unsupported OS family");
}

// Mapped by name, since the two enums number their members differently: the wire puts X64 first,
// while Archi::x64 is 1 and Archi::x86 is 0. A plain cast would swap the two.
Archi unpack_archi(WireOs::Archi archi) {
    switch (archi) {
        case WireOs::Archi::X64: return Archi::x64;
        case WireOs::Archi::X86: return Archi::x86;
        case WireOs::Archi::AARCH64: return Archi::AArch64;
    }
    throw MalformedAnswer("Unsupported OS archi");
}

// Converted by number, unlike the family and the architecture, so Version must keep the wire's
// numbering. With Windows11 as 4, a wire value of 3 becomes Windows10 and a 5 throws. A version
// added to Version after Windows11 has to move the bound as well, or it is refused.
Version unpack_version(WireOs::Version version) {
    const auto value = static_cast<std::uint16_t>(version);
    if (value > static_cast<std::uint16_t>(Version::Windows11)) throw MalformedAnswer("Unsupported OS version");
    return static_cast<Version>(value);
}

KernelVersion unpack_kernel_version(WireOs::KernelVersion::Reader wire) {
    KernelVersion kernel{wire.getMajor(), wire.getMinor(), std::nullopt, wire::text(wire.getVersionString())};
    // A kernel without a patch number keeps nullopt, which a reader can tell from a patch of 0.
    const auto patch = wire.getPatch();
    if (patch.isSome()) kernel.patch = patch.getSome();
    return kernel;
}

// Shared by both kinds of symbol. The element type cannot be deduced from a nested Reader type, so
// callers name it explicitly.
template <class Symbol>
std::vector<extracted::Symbol> symbols_of(typename capnp::List<Symbol>::Reader listed) {
    return wire::convert_all<Symbol>(listed, [](auto symbol) {
        extracted::Symbol converted;
        converted.valid = true;
        converted.source_name = wire::text(symbol.getSourceName());
        converted.rva = symbol.getRva();
        converted.name = wire::text(symbol.getName());
        // Tested at compile time for the symbol type at hand: one whose reader has no getPrototype
        // skips the assignment and leaves prototype as the default made it. The lambda's parameter
        // has to stay auto for this, because only in a template is the untaken branch left
        // uncompiled.
        if constexpr (requires { symbol.getPrototype(); }) converted.prototype = wire::text(symbol.getPrototype());
        return converted;
    });
}

}  // namespace

// The two overloads let a caller pass the list from either kind of symbol answer; the list's type
// picks the element type.
std::vector<extracted::Symbol> unpack_symbols(capnp::List<gen::Ossi::FunctionSymbol>::Reader list) {
    return symbols_of<gen::Ossi::FunctionSymbol>(list);
}

std::vector<extracted::Symbol> unpack_symbols(capnp::List<gen::Ossi::DataSymbol>::Reader list) {
    return symbols_of<gen::Ossi::DataSymbol>(list);
}

// Absent structs read as `some` with default contents; only an explicit `none`, or a tag this
// client does not know, is absent.
Os unpack_os(WireOs::Reader wire) {
    Os os;
    // The family, the architecture and the version are converted in the order in which their
    // errors are promised to the caller: with both a bad family and a bad version, the family is
    // reported.
    os.family = unpack_family(wire.getFamily());
    os.archi = unpack_archi(wire.getArchi());
    const auto version = wire.getVersion();
    // A missing version leaves the field empty, but a version that is present and unknown throws
    // and no Os is returned.
    if (version.isSome()) os.version = VersionStruct{unpack_version(version.getSome())};
    const auto kernel = wire.getKernelVersion();
    if (kernel.isSome()) os.kernel_version = unpack_kernel_version(kernel.getSome());
    return os;
}

namespace {

// Works for the four paged requests, which share these two setters though their types are
// unrelated.
template <class Request>
void set_page(Request& request, std::uint64_t resume_index, std::uint64_t fetch_count) {
    request.setResumeIndex(resume_index);
    request.setFetchCount(fetch_count);
}

template <class Request>
void set_search(Request& request, const std::string& hint, bool case_sensitive, std::uint64_t resume_index,
                std::uint64_t fetch_count) {
    request.setHint(wire::text_of(hint));
    request.setCaseSensitive(case_sensitive);
    set_page(request, resume_index, fetch_count);
}

}  // namespace

Binary::Binary(std::unique_ptr<impl::Binary> body) : impl_(std::move(body)) {}
// The moves and the destructor are defaulted here and not in the header, where impl::Binary is
// only declared: unique_ptr needs the complete type to delete it. A moved-from Binary is left with
// a null impl_.
Binary::Binary(Binary&& other) noexcept = default;
Binary& Binary::operator=(Binary&& other) noexcept = default;
Binary::~Binary() = default;

std::string Binary::path() const {
    auto& body = body_of(impl_);
    // The response is a temporary that lives until the end of this statement, long enough for the
    // path to be read out of it into the returned string.
    return wire::text(interruptible_wait(body.client().pathRequest().send(), body.wait_scope()).getPath());
}

// The returned response owns the message, so readers taken from it, such as the symbol list, are
// valid only while the caller keeps it. The same holds for the other methods that return a
// response.
capnp::Response<gen::Ossi::Binary::FunctionSymbolsResults> Binary::function_symbols(const std::string& hint,
                                                                                    bool case_sensitive,
                                                                                    std::uint64_t resume_index,
                                                                                    std::uint64_t fetch_count) const {
    auto& body = body_of(impl_);
    auto request = body.client().functionSymbolsRequest();
    set_search(request, hint, case_sensitive, resume_index, fetch_count);
    return interruptible_wait(request.send(), body.wait_scope());
}

capnp::Response<gen::Ossi::Binary::AllFunctionSymbolsResults> Binary::all_function_symbols(
    std::uint64_t resume_index, std::uint64_t fetch_count) const {
    auto& body = body_of(impl_);
    auto request = body.client().allFunctionSymbolsRequest();
    set_page(request, resume_index, fetch_count);
    return interruptible_wait(request.send(), body.wait_scope());
}

capnp::Response<gen::Ossi::Binary::DataSymbolsResults> Binary::data_symbols(const std::string& hint,
                                                                            bool case_sensitive,
                                                                            std::uint64_t resume_index,
                                                                            std::uint64_t fetch_count) const {
    auto& body = body_of(impl_);
    auto request = body.client().dataSymbolsRequest();
    set_search(request, hint, case_sensitive, resume_index, fetch_count);
    return interruptible_wait(request.send(), body.wait_scope());
}

capnp::Response<gen::Ossi::Binary::AllDataSymbolsResults> Binary::all_data_symbols(std::uint64_t resume_index,
                                                                                   std::uint64_t fetch_count) const {
    auto& body = body_of(impl_);
    auto request = body.client().allDataSymbolsRequest();
    set_page(request, resume_index, fetch_count);
    return interruptible_wait(request.send(), body.wait_scope());
}

typeinfo::BinaryTypeRegistry Binary::type_registry() const {
    auto& body = body_of(impl_);
    auto answer = interruptible_wait(body.client().typeRegistryRequest().send(), body.wait_scope());
    // The capability taken from the answer holds its own reference, so it stays usable after the
    // answer is destroyed on return.
    return typeinfo::BinaryTypeRegistry(body.derive<typeinfo::impl::BinaryTypeRegistry>(answer.getResult()));
}

Ossi::Ossi(std::unique_ptr<impl::Ossi> body) : impl_(std::move(body)) {}
Ossi::Ossi(Ossi&& other) noexcept = default;
Ossi& Ossi::operator=(Ossi&& other) noexcept = default;
Ossi::~Ossi() = default;

Binary Ossi::binary(const std::string& path) const {
    auto& body = body_of(impl_);
    auto request = body.client().binaryRequest();
    request.setPath(wire::text_of(path));
    auto answer = interruptible_wait(request.send(), body.wait_scope());
    return Binary(body.derive<impl::Binary>(answer.getBinary()));
}

capnp::Response<gen::Ossi::ExecutedBinariesResults> Ossi::executed_binaries(const std::string& hint) const {
    auto& body = body_of(impl_);
    auto request = body.client().executedBinariesRequest();
    request.setHint(wire::text_of(hint));
    return interruptible_wait(request.send(), body.wait_scope());
}

capnp::Response<gen::Ossi::AllExecutedBinariesResults> Ossi::all_executed_binaries() const {
    auto& body = body_of(impl_);
    return interruptible_wait(body.client().allExecutedBinariesRequest().send(), body.wait_scope());
}

std::optional<Os> Ossi::os() const {
    auto& body = body_of(impl_);
    const auto answer = interruptible_wait(body.client().osRequest().send(), body.wait_scope());
    // This reader points into the answer, which therefore has to stay a named local until
    // unpack_os has finished converting.
    const auto os = answer.getOs();
    if (!os.isSome()) return std::nullopt;
    return unpack_os(os.getSome());
}

OssiContext::OssiContext(std::unique_ptr<impl::OssiContext> body) : impl_(std::move(body)) {}
OssiContext::OssiContext(OssiContext&& other) noexcept = default;
OssiContext& OssiContext::operator=(OssiContext&& other) noexcept = default;
OssiContext::~OssiContext() = default;

capnp::Response<gen::OssiContext::CurrentThreadResults> OssiContext::current_thread() const {
    auto& body = body_of(impl_);
    return interruptible_wait(body.client().currentThreadRequest().send(), body.wait_scope());
}

capnp::Response<gen::OssiContext::OwnerProcessOfCurrentThreadResults> OssiContext::owner_process_of_current_thread()
    const {
    auto& body = body_of(impl_);
    return interruptible_wait(body.client().ownerProcessOfCurrentThreadRequest().send(), body.wait_scope());
}

}  // namespace tormo::network::ossi
