/*
 * Binds the replay context and the physical memory regions to Boost.Python, each with a default
 * constructor and separate fields, plus the map and list classes that carry them in bulk.
 */
#include "python/extracted_replay.h"

#include <cstdint>
#include <map>
#include <vector>

#include <boost/python/class.hpp>
#include <boost/python/init.hpp>

#include "arch/register.h"
#include "extracted/ossi.h"
#include "python/py/wrappers.h"

namespace tormo::extracted {

namespace bp = boost::python;
namespace py = tormo::python::py;

void register_extracted_replay() {
    // The values are raw bytes in a vector, so a register of any width fits the same map.
    py::register_map<std::map<arch::Register, std::vector<std::uint8_t>>>("map_arch::Register_to_std::vector<byte>");

    bp::class_<Context>("Context", "A context.", bp::init<>())
        .def(py::field("asid", &Context::asid, "The ASID -> int"))
        .def(
            py::field("registers", &Context::registers, "A dictionary of all root registers and their values -> dict"));

    bp::class_<PhysicalMemoryRegion>("PhysicalMemoryRegion", "A physical memory region.", bp::init<>())
        .def(py::field("begin", &PhysicalMemoryRegion::begin, "The begin address of the physical memory region -> int"))
        .def(py::field("size", &PhysicalMemoryRegion::size, "The size of the physical memory region -> int"));

    // A region is a begin and a size, not a begin and an end: begin 0x1000 with size 0x200 stops
    // before 0x1200.
    py::register_vector<std::vector<PhysicalMemoryRegion>>("vector_of_PhysicalMemoryRegion");
}

}  // namespace tormo::extracted
