/*
 * Publishes to Python what is known about the guest system: its OS description, its processes and
 * threads, and its mapped binaries with their symbols. Registration is split into three helpers,
 * which the public function runs in turn. Areas, mapped binaries and symbols compare by value and
 * have hash functions to match, so they can serve as set members or dictionary keys. The other
 * classes bind no comparison and keep Python's identity semantics.
 */
#include "python/extracted_ossi.h"

#include <cstddef>
#include <tuple>
#include <vector>

#include <boost/container_hash/hash.hpp>
#include <boost/python/class.hpp>
#include <boost/python/init.hpp>
#include <boost/python/operators.hpp>

#include "capnp/client/src/ossi.h"
#include "extracted/ossi.h"
#include "python/py/enumeration.h"
#include "python/py/operators.h"
#include "python/py/wrappers.h"

namespace tormo::extracted {

namespace bp = boost::python;
namespace py = tormo::python::py;

// The hashes of py::equality, over what each operator== compares.
std::size_t hash_value(const MappedMemoryArea& area) { return boost::hash_value(std::tie(area.begin, area.size)); }

// The areas are hashed element by element through the hash of MappedMemoryArea, in list order. The
// same areas in another order therefore count as different input to the hash.
std::size_t hash_value(const MappedBinary& binary) {
    return boost::hash_value(std::tie(binary.binary_id, binary.base_address, binary.memory_areas));
}

// Two symbols that differ only in name or prototype hash alike and compare equal, so a Python set
// keeps just the first one added.
std::size_t hash_value(const Symbol& symbol) {
    // The name, the prototype and the auxiliary value take no part in equality.
    return boost::hash_value(std::tie(symbol.valid, symbol.source_name, symbol.rva));
}

namespace {

// The using declarations keep these short names local to the function. In Python some gain a
// prefix, such as Family, which becomes OsFamily, while KernelVersion and Os keep their C++ names.
void register_os_description() {
    using network::ossi::Archi;
    using network::ossi::Family;
    using network::ossi::KernelVersion;
    using network::ossi::Os;
    using network::ossi::Version;
    using network::ossi::VersionStruct;

    // The strings are what scripts type, and the C++ enumerators behind them can be renumbered
    // without changing these names.
    py::enumeration<Family>("OsFamily", "Family of an OS")
        .value("Windows", Family::Windows)
        .value("Linux", Family::Linux)
        .value("Android", Family::Android);

    py::enumeration<Archi>("OsArchi", "Archi of an OS")
        .value("x86", Archi::x86)
        .value("x64", Archi::x64)
        .value("AArch64", Archi::AArch64);

    // Covers Windows releases only. A kernel version is described by a separate class, and Os has
    // a field for each.
    py::enumeration<Version>("OsVersion", "Version of an OS")
        .value("Windows7", Version::Windows7)
        .value("Windows8", Version::Windows8)
        .value("Windows8_1", Version::Windows8_1)
        .value("Windows10", Version::Windows10)
        .value("Windows11", Version::Windows11);

    // A wrapper around the single enumeration value, so scripts read os.version.version, after
    // checking that the outer optional is set.
    bp::class_<VersionStruct>("OsVersionStruct", "Structure containing the version of an OS", bp::init<>())
        .def(py::field("version", &VersionStruct::version, "The version of an OS -> Version"));

    // The numeric parts and version_string are separate stored fields. Nothing here derives one
    // from the other, so code that changes one must keep the other in step.
    bp::class_<KernelVersion>("KernelVersion", "Kernel version of an OS.", bp::init<>())
        .def(py::field("major", &KernelVersion::major, "The major of the kernel version -> integer"))
        .def(py::field("minor", &KernelVersion::minor, "The minor of the kernel version -> integer"))
        .def(py::field("patch", &KernelVersion::patch, "The patch of the kernel version -> Optional[integer]"))
        .def(py::field("version_string", &KernelVersion::version_string,
                       "The string representation of the kernel version -> str"));

    // Family and architecture are plain values, while version and kernel_version are optional, so
    // a script must be ready for either to be absent.
    bp::class_<Os>("Os", "An OS.", bp::init<>())
        .def(py::field("family", &Os::family, "The family of the OS -> OsFamily"))
        .def(py::field("archi", &Os::archi, "The archi of the OS -> OsArchi"))
        .def(py::field("version", &Os::version, "The version of the OS -> Optional[OsVersionStruct]"))
        .def(py::field("kernel_version", &Os::kernel_version,
                       "The kernel version of the OS -> Optional[KernelVersion]"));

    // Registers the optional forms under their own Python names. The two below serve the version
    // and kernel_version fields of Os.
    py::register_optional<Os>("OptionalOs");
    py::register_optional<KernelVersion>("OptionalKernelVersion");
    py::register_optional<VersionStruct>("OptionalOsVersionStruct");
}

// Thread and Process are linked by number only: a thread stores the pid of its owner, not a
// Process object, so a script has to match the pids itself.
void register_processes() {
    bp::class_<Thread>("Thread", "A thread.", bp::init<>())
        .def(py::field("valid", &Thread::valid, "Whether the thread is valid or not -> bool"))
        .def(py::field("tid", &Thread::tid, "Thread ID -> integer"))
        .def(py::field("pid", &Thread::pid, "Process owner ID -> integer"));

    // The parent is also given as a number, in ppid. Two separately created objects for one
    // process are unequal under ==, so compare their fields instead.
    bp::class_<Process>("Process", "A process.", bp::init<>())
        .def(py::field("valid", &Process::valid, "Whether the process is valid or not -> bool"))
        .def(py::field("asid", &Process::asid, "Adress Space IDentifier -> integer"))
        .def(py::field("ppid", &Process::ppid, "Parent Process ID -> integer"))
        .def(py::field("pid", &Process::pid, "Process ID -> integer"))
        .def(py::field("name", &Process::name, "Process name -> string"));

    py::register_vector<std::vector<Process>>("vector_of_Process");
}

// Areas, mapped binaries and symbols bind __eq__ (and its __hash__) alone: Python negates it
// for !=, and an operand of another class falls back to identity.
void register_binaries() {
    // An area is a start and a size: 0x1000 with a size of 0x200 has its last byte at 0x11ff. Both
    // take part in equality, so the same start with another size is another area.
    bp::class_<MappedMemoryArea>("MappedMemoryArea", "A mapped memory area.", bp::init<>())
        .def(py::field("begin", &MappedMemoryArea::begin, "Start address of the mapped memory -> integer"))
        .def(py::field("size", &MappedMemoryArea::size, "Size of the mapped memory -> integer"))
        .def(py::equality());

    py::register_vector<std::vector<MappedMemoryArea>>("vector_of_MappedMemoryArea");

    // Equality covers the id, the base address and the areas together, so one binary mapped at two
    // bases gives two unequal objects.
    bp::class_<MappedBinary>("MappedBinary", "A binary mapped in memory.", bp::init<>())
        .def(py::field("binary_id", &MappedBinary::binary_id, "The binary id -> BinaryId"))
        .def(py::field("base_address", &MappedBinary::base_address, "The base address of mappped binary -> integer"))
        .def(py::field("memory_areas", &MappedBinary::memory_areas,
                       "The memory areas where the binary is mapped -> list(MappedMemoryArea)"))
        .def(py::equality());

    py::register_vector<std::vector<MappedBinary>>("vector_of_MappedBinary");

    // Holds only the path and binds no equality, so two Binary objects with the same path are
    // unequal. Compare the paths instead.
    bp::class_<Binary>("Binary", "A binary.", bp::init<>())
        .def(py::field("path", &Binary::path, "Binary's path -> string"));

    // Because valid takes part in equality, a valid and an invalid symbol differ even when source
    // name and rva agree.
    bp::class_<Symbol>("Symbol", "A symbol in a binary.", bp::init<>())
        .def(py::field("valid", &Symbol::valid, "Whether the symbol is valid or not -> bool"))
        .def(py::field("source_name", &Symbol::source_name, "Symbol's source name -> string"))
        .def(py::field("rva", &Symbol::rva, "Symbol's rva -> integer"))
        .def(py::field("name", &Symbol::name, "Symbol's name -> string"))
        .def(py::field("prototype", &Symbol::prototype, "Symbol's prototype -> string"))
        .def(py::equality());

    py::register_vector<std::vector<Symbol>>("vector_of_Symbol");

    // The context has its own valid flag beside the one inside its symbol, and its own rva beside
    // the symbol's. Nothing here ties these pairs together, so read the one that is meant.
    bp::class_<SymbolContext>("SymbolContext", "Contextual information about symbol, binary and position.",
                              bp::init<>())
        .def(py::field("valid", &SymbolContext::valid, "Whether the symbol context is valid or not -> bool"))
        .def(py::field("binary", &SymbolContext::binary, "the mapped binary -> MappedBinary"))
        .def(py::field("symbol", &SymbolContext::symbol, "the symbol -> Symbol"))
        .def(py::field("rva", &SymbolContext::rva, "the rva in the binary -> integer"));
}

}  // namespace

// Should run once per module, since registering a class again makes Boost.Python warn that its
// converter already exists. No class here names another as its base, so the order of the three
// helpers is free.
void register_extracted_ossi() {
    register_os_description();
    register_processes();
    register_binaries();
}

}  // namespace tormo::extracted
