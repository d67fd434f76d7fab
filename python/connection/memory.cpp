// Memory methods: the access history of physical memory, the accesses of one instruction,
// a search in logical memory, and the translation of logical addresses.
#include <boost/python/args.hpp>

#include "capnp/client/src/services.h"
#include "python/connection/registration.h"

namespace tormo::python {

namespace bp = boost::python;
namespace services = network::services;

extracted::PhysicalAddress TormoConnection::get_physical_address(const extracted::execution_point& point,
                                                                 const extracted::VirtualAddress& address) {
    // The service takes the address before the point, the reverse of this method's parameters, so
    // the two are swapped here.
    return client().sync_send<services::memory_get_physical_address>(address, point);
}

void register_memory_services(ConnectionClass& cls) {
    // The end is excluded here, whereas memory_search_buffer includes its last address. To cover
    // the sixteen addresses 0x1000 to 0x100f, pass 0x1000 and 0x1010 here, but 0x1000 and 0x100f
    // there.
    bind_executable_service<services::memory_get_history_between>(
        cls, "memory_get_history_between",
        "Request the RAM history for a range of physical addresses\n"
        "\n"
        "It will return all the memory accesses for the requested memories (in physical form).\n"
        "\n"
        "Since we require physical address, logical addresses cannot be used here. See the "
        "[memory_get_physical_address] service if needed.\n"
        "\n"
        "@param start First memory to search\n"
        "@param end Last memory to search (excluded)\n",
        (bp::arg("start"), bp::arg("end")));
    // Unlike memory_get_history_between, this takes the range as one object, preceded by a query
    // that says where to start and how much to fetch, so a long history can be read in slices.
    bind_executable_service<services::memory_get_history_between_partial>(
        cls, "memory_get_history_between_partial",
        "Request the RAM history for a range of physical addresses\n"
        "\n"
        "This service requires the generation of the memory_history database.\n"
        "\n"
        "It will return a slice of the memory accesses for the requested memories (in physical form).\n"
        "\n"
        "Since we require physical addresses, logical addresses cannot be used here. See the "
        "[memory_get_physical_address] service if needed.\n"
        "\n"
        "@param query Where to start the request, and how many results to fetch\n"
        "@param addresses Range of physical addresses in the query\n",
        (bp::arg("query"), bp::arg("addresses")));
    bind_executable_service<services::memory_get_history_instruction>(
        cls, "memory_get_history_instruction",
        "Request the memory accesses for a specified execution point\n"
        "\n"
        "It will return all the memory accesses that occurred of a specific instruction.\n"
        "\n"
        "@param point Execution point when to search the memory accesses",
        bp::arg("point"));
    bind_executable_service<services::memory_search_buffer>(
        cls, "memory_search_buffer",
        "Search in an arbitrary buffer from a memory segment at the specified point in time.\n"
        "\n"
        "@param point Point in time where to search data\n"
        "@param first_address First address to search (included)\n"
        "@param last_address Last address to search (included)\n"
        "@param pattern Raw string of the pattern to search. See binascii.unhexify if you need binary data.\n",
        (bp::arg("point"), bp::arg("first_address"), bp::arg("last_address"), bp::arg("pattern")));
    // The one binding here that passes a method of its own. Python sees the parameters of
    // get_physical_address, point first, so the keywords follow that order and not the service's.
    bind_executable_service<services::memory_get_physical_address>(
        cls, "memory_get_physical_address",
        "Get the physical address of a logical one at a specific timestamp.\n"
        "\n"
        "**Warning**: This service will not execute page fault exceptions. If the specified address is not mapped, it "
        "will return an unmapped physical address.\n"
        "\n"
        "@param point Execution point when to translate\n"
        "@param address Address to translate\n",
        &TormoConnection::get_physical_address, (bp::arg("point"), bp::arg("address")));
    // Takes a context identifier where the single-address translation takes an execution point.
    // The two also treat unmapped memory differently: this one throws when the range is not fully
    // mapped, the other returns an unmapped physical address.
    bind_executable_service<services::memory_get_physical_memory_range>(
        cls, "memory_get_physical_memory_range",
        "Get the physical memory ranges corresponding to a logical range at a specific context.\n"
        "\n"
        "If the specified address is not fully mapped, it will throw.\n"
        "\n"
        "@param context_id id of the context\n"
        "@param logical_range Logical range",
        (bp::arg("context_id"), bp::arg("logical_range")));
}

}  // namespace tormo::python
