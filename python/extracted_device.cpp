/*
 * Exposes to Python the physical memory ranges and port ranges of devices, and single memory
 * accesses, each with a list type. The two range classes pair a start with a length, while an
 * access carries its position in the run, its addresses, its size and its content. The access
 * flags are properties with a getter and no setter, so assigning to one from Python raises
 * AttributeError. Each class takes its repr from the C++ stream operator of its type.
 */
#include "python/extracted_device.h"

#include <vector>

#include <boost/python/class.hpp>
#include <boost/python/init.hpp>
#include <boost/python/operators.hpp>

#include "extracted/address.h"
#include "extracted/memory_history.h"
#include "python/py/wrappers.h"
#include "python/text_forms.h"

namespace tormo::extracted {

namespace bp = boost::python;
namespace py = tormo::python::py;

void register_extracted_device() {
    // The range is given by its start and a byte count, not by an end address: a start of 0x1000
    // with a length of 0x200 has its last byte at 0x11ff.
    bp::class_<memory_range>("memory_range", "A memory range used by a device.", bp::init<>())
        .def(py::field("description", &memory_range::description, "Description of the memory range -> string"))
        .def(py::field("physical_address", &memory_range::physical_address, "Start address in physical mode -> int"))
        .def(py::field("length", &memory_range::length, "Length of the range, in bytes -> int"))
        .def(bp::self_ns::repr(bp::self));

    // The string is the class name that scripts see, so changing it breaks code that refers to the
    // list type by name.
    py::register_vector<std::vector<memory_range>>("vector_of_memory_range");

    // The length counts ports, not bytes: a start port of 0x3f8 with a length of 8 ends at port
    // 0x3ff.
    bp::class_<port_range>("port_range", "A port range used by a device.", bp::init<>())
        .def(py::field("description", &port_range::description, "Description of the port range -> string"))
        .def(py::field("port", &port_range::port, "Start port -> int"))
        .def(py::field("length", &port_range::length, "Length of the range, in ports -> int"))
        .def(bp::self_ns::repr(bp::self));

    // Although port_range has the same shape as memory_range, it is a separate C++ type and needs
    // a list registration of its own.
    py::register_vector<std::vector<port_range>>("vector_of_port_range");

    // The access type shows only through the five flags.
    bp::class_<memory_access>("memory_access", "Represents a memory access.", bp::init<>())
        .def(py::field("run_id", &memory_access::run_id, "Run identifier where the memory access occurred -> integer"))
        .def(py::field("timestamp", &memory_access::timestamp, "Timestamp for this memory access -> integer"))
        .def(py::field("instruction_index", &memory_access::instruction_index,
                       "Instruction index for this memory access -> integer"))
        .def(py::field("logical", &memory_access::logical,
                       "Logical address used to access the memory -> VirtualAddress"))
        .def(py::field("physical", &memory_access::physical, "Physical address used of the memory -> PhysicalAddress"))
        .def(py::field("size", &memory_access::size, "Size of the memory access -> integer"))
        .def(py::field("tsc", &memory_access::tsc, "Tsc timestamp of the memory access -> integer"))
        .add_property("read", &memory_access::read, "True if the memory was accessed for reading -> boolean")
        .add_property("write", &memory_access::write, "True if the memory was accessed for writing -> boolean")
        .add_property("allocation", &memory_access::allocation,
                      "True if this is an allocation type of access -> boolean")
        .add_property("free", &memory_access::free, "True if this is a deallocation type of access -> boolean")
        .add_property("execution", &memory_access::execution,
                      "True if the memory was accessed for execution -> boolean")
        .def(py::field("content", &memory_access::content, "Content of the memory after the access -> integer"))
        .def(bp::self_ns::repr(bp::self));

    // No comparison or hash is bound on memory_access itself, so == between two separately created
    // accesses tests identity, even when their fields agree.
    py::register_vector<std::vector<memory_access>>("vector_of_memory_access");
}

}  // namespace tormo::extracted
