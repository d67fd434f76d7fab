/*
 * Publishes the address types to Python as value classes: a virtual address is an offset with a
 * segment register or a segment index, a physical address is an offset with a validity flag, and a
 * range is a pair of virtual addresses. The hash functions come first and build on each other,
 * since a range is hashed through its two ends. The registration then creates each class, followed
 * by the class of its std::vector. The names and keywords given here are what scripts write, so
 * renaming one breaks its callers.
 */
#include "python/extracted_addresses.h"

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <vector>

#include <boost/container_hash/hash.hpp>
#include <boost/python/args.hpp>
#include <boost/python/class.hpp>
#include <boost/python/init.hpp>
#include <boost/python/operators.hpp>

#include "extracted/address.h"
#include "python/py/enumeration.h"
#include "python/py/wrappers.h"
#include "python/py/operators.h"
#include "python/text_forms.h"

namespace tormo::extracted {

namespace bp = boost::python;
namespace py = tormo::python::py;

// The hashes of py::equality, over what each operator== compares.
std::size_t hash_value(const VirtualAddress& address) {
    // The segment index counts only for a selector address.
    const auto index = address.segment_register == SegmentRegister::selector ? address.segment_index : 0;
    // cs:0x10 with a segment_index of 5 hashes like cs:0x10 with 7, since both give index 0, while
    // the selector addresses 5:0x10 and 7:0x10 keep their index. The register is hashed as well,
    // so selector 0:0x10 and a linear 0x10 are different input although both have index 0.
    return boost::hash_value(std::tuple(address.segment_register, index, address.offset));
}

std::size_t hash_value(const PhysicalAddress& address) {
    // The flag is hashed with the offset, so a translated address at 0x1000 and an untranslated
    // one with the same offset are different input.
    return boost::hash_value(std::tie(address.valid, address.offset));
}

// Each end by the hash of its address, as equality compares it.
std::size_t hash_value(const logical_address_range& range) {
    // Boost finds the VirtualAddress overload by argument-dependent lookup, so a segment_index
    // that does not count for an end does not change the hash of the range either.
    return boost::hash_value(std::tie(range.start, range.end));
}

// Boost.Python tries overloads from the last registered to the first, so the order of the init
// lines matters. For example, logical_address_range(5, 0x1000) fails the two-address form, as
// integers are not VirtualAddress objects, and reaches the keyword form with segment 5, offset
// 0x1000 and size 0.
void register_extracted_addresses() {
    py::enumeration<SegmentRegister>("SegmentRegister", "Allows to define the segment register if used")
        .value("selector", SegmentRegister::selector)
        .value("none", SegmentRegister::none)
        .value("cs", SegmentRegister::cs)
        .value("ds", SegmentRegister::ds)
        .value("es", SegmentRegister::es)
        .value("fs", SegmentRegister::fs)
        .value("gs", SegmentRegister::gs)
        .value("ss", SegmentRegister::ss);

    // The two-argument forms are told apart by their first argument: the segment-register
    // form, registered last, is tried first and takes only SegmentRegister values.
    bp::class_<VirtualAddress>("VirtualAddress", "Represents a virtual address.", bp::init<>())
        .def(py::init<std::uint64_t>(bp::arg("offset"),
                                     "Create a linear address from an offset.\n\n"
                                     "@param offset Virtual offset of the virtual address\n"))
        .def(py::init<std::uint16_t, std::uint64_t>((bp::arg("segment_index"), bp::arg("offset")),
                                                    "Create a virtual address from a segment index and an offset.\n\n"
                                                    "@param segment_index Segment index of the virtual address\n"
                                                    "@param offset Virtual offset of the virtual address\n"))
        .def(py::init<SegmentRegister, std::uint64_t>(
            (bp::arg("segment_register"), bp::arg("offset")),
            "Create a virtual address from a segment register and an offset.\n\n"
            "@param segment_register Segment register of the virtual address\n"
            "@param offset Virtual offset of the virtual address\n"))
        .def(py::field("offset", &VirtualAddress::offset, "Offset -> integer"))
        .def(py::field("segment_index", &VirtualAddress::segment_index, "Segment index -> integer"))
        .def(py::field("segment_register", &VirtualAddress::segment_register, "Segment register -> SegmentRegister"))
        .def(py::ordering_operators())
        .def(py::offset_arithmetic())
        .def(bp::self_ns::str(bp::self))
        .def(bp::self_ns::repr(bp::self));

    // Boost.Python has no built-in conversion for std::vector, so each element type that crosses
    // in a list needs a class like this one.
    py::register_vector<std::vector<VirtualAddress>>("vector_of_VirtualAddress");

    // Only repr is defined here, so Python's str() falls back to it; VirtualAddress defines both.
    bp::class_<PhysicalAddress>("PhysicalAddress", "Represents a physical address.", bp::init<>())
        .def(py::init<std::uint64_t>(bp::arg("offset"),
                                     "Create a physical address with an offset.\n\n"
                                     "@param offset Physical offset of the address in main RAM\n"))
        .def(py::field("offset", &PhysicalAddress::offset, "Offset -> integer"))
        .def(py::field("valid", &PhysicalAddress::valid,
                       "True if the physical address represents a successfully translated address. -> boolean"))
        .def(py::ordering_operators())
        .def(py::offset_arithmetic())
        .def(bp::self_ns::repr(bp::self));

    py::register_vector<std::vector<PhysicalAddress>>("vector_of_PhysicalAddress");

    // Without arguments both the default constructor and the keyword form give selector
    // addresses 0:0, not linear ones.
    bp::class_<logical_address_range>("logical_address_range", "A range of virtual addresses.", bp::init<>())
        .def(py::init<std::uint16_t, std::uint64_t, std::uint64_t>(
            (bp::arg("segment") = 0, bp::arg("offset") = 0, bp::arg("size") = 0),
            "Create a virtual address range from a segment, an address, and a size.\n\n"
            "@param segment Segment selector of the virtual address\n"
            "@param offset Virtual offset of the virtual address\n"
            "@param size size of the virtual address range\n"))
        .def(py::init<VirtualAddress, VirtualAddress>(
            (bp::arg("start"), bp::arg("end")),
            "Create a virtual address range from two virtual addresses.\n\n"
            "@param start virtual address marking the beginning of the range.\n"
            "@param end virtual address marking the end of the range.\n"))
        .def(py::field("start", &logical_address_range::start, "Start of the range -> VirtualAddress"))
        .def(py::field("end", &logical_address_range::end, "End of the range -> VirtualAddress"))
        .def(py::equality())
        .def(bp::self != bp::self)
        .def(bp::self_ns::repr(bp::self));

    // The ranges in this list have equality but no ordering, so sorted() on them needs a key, such
    // as the offset of start.
    py::register_vector<std::vector<logical_address_range>>("vector_of_logical_address_range");
}

}  // namespace tormo::extracted
