/*
 * Publishes the register model to Python in two steps: the classes first, then one module per
 * processor filled with Register objects. The order matters, because setting a register as a
 * module attribute converts it through the class registered for Register. Nodes and child lists
 * reach Python as references into the static tables, while the registers set as attributes are
 * copies. Iterating over a child list goes through node_iteration, which hands out one node
 * reference at a time.
 */
#include "python/arch_desc.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/python/class.hpp>
#include <boost/python/copy_const_reference.hpp>
#include <boost/python/def.hpp>
#include <boost/python/extract.hpp>
#include <boost/python/ptr.hpp>
#include <boost/python/operators.hpp>
#include <boost/python/reference_existing_object.hpp>
#include <boost/python/return_value_policy.hpp>
#include <boost/python/scope.hpp>

#include "arch/amd64.h"
#include "arch/descriptions.h"
#include "arch/register_tree.h"
#include "python/py/class_arguments_last.h"
#include "python/py/enumeration.h"
#include "python/py/iterator.h"
#include "python/py/pickling.h"
#include "python/text_forms.h"

namespace tormo::python {

namespace bp = boost::python;
using tormo::arch::Register;
using tormo::arch::RegisterNode;
namespace desc = tormo::arch::desc;

namespace {

// Nodes, child lists and the default register live in the static tables of the register
// model for the whole process: Python refers to them without owning them.
using static_reference = bp::return_value_policy<bp::reference_existing_object>;

// Returned as a pointer so that a null parent can reach Python as None.
const RegisterNode* parent_of(const RegisterNode& node) { return node.parent(); }
const RegisterNode& default_node() { return *desc::Amd64::rax.node(); }
const Register& default_register() { return desc::Amd64::rax; }
std::uint64_t hash_of(const Register& reg) { return reg.id(); }

// The x87 stack-index functions, positional arguments only.
void define_x87_functions(const bp::object& module) {
    // While this object lives, bp::def adds its functions to the given module; its destructor
    // restores the previous scope.
    bp::scope within(module);
    bp::def("is_st", &desc::X87::is_st);
    bp::def("is_r", &desc::X87::is_r);
    bp::def("st_from_r", py::ordered_function(&desc::X87::st_from_r));
    bp::def("r_from_st", py::ordered_function(&desc::X87::r_from_st));
    bp::def("index_from_r_st", py::ordered_function(&desc::X87::index_from_st_r));
}

// The two directions of the MSR number map.
void define_msr_functions(const bp::object& module) {
    bp::scope within(module);
    bp::def("get_id_from_msr", &desc::Msr::register_to_id);
    bp::def("get_msr_from_id", &desc::Msr::id_to_register);
}

// A sub-module: the registers [first_id, end_id) and the functions defined after them.
struct SubModule {
    const char* name;
    std::uint64_t first_id;
    // Exclusive: the loop that builds the module stops before this id.
    std::uint64_t end_id;
    // Null for a module that holds registers only; the builder tests it before calling.
    void (*define_functions)(const bp::object& module) = nullptr;
};

// Covers every register of a description whose ids are contiguous: a first_id of 10 with a
// register_count of 5 would give the range [10, 15), so ids 10 to 14. A module that publishes only
// part of its description spells out its own end instead, as AArch32 does with pc.id() + 1, which
// keeps pc itself in.
template <class Description>
constexpr SubModule whole(const char* name, void (*define_functions)(const bp::object&) = nullptr) {
    return {name, Description::first_id, Description::first_id + Description::register_count, define_functions};
}

// In the order in which they are built. The AArch32 flag registers (nf, zf, cf, vf,
// thumb) follow pc and get no attribute: only their AArch64 namesakes are published.
constexpr SubModule processor_sub_modules[] = {
    whole<desc::Amd64>("amd64"),     whole<desc::X87>("x87", &define_x87_functions),
    whole<desc::Sse2>("sse2"),       whole<desc::Msr>("msr", &define_msr_functions),
    whole<desc::AArch64>("AArch64"), {"AArch32", desc::AArch32::first_id, desc::AArch32::pc.id() + 1},
};

// Gets (or creates) the module `parent.name` in the interpreter's module table and makes
// it the attribute `name` of its parent.
bp::object sub_module(bp::object parent, const char* name) {
    // Built from the parent's own name, so nesting works by repeated calls: "arch" under tormo_api
    // gives "tormo_api.arch", and "amd64" under that gives "tormo_api.arch.amd64".
    const std::string dotted = bp::extract<std::string>(parent.attr("__name__"))() + "." + name;
    PyObject* module = PyImport_AddModule(dotted.c_str());  // borrowed
    // A null result means that a Python error is already set; throwing passes it on to the
    // interpreter.
    if (module == nullptr) bp::throw_error_already_set();
    // The module table owns the reference it returned, so borrowed() takes one more for this
    // handle. Without it the handle's release would drop a reference that it never owned.
    bp::object sub{bp::handle<>(bp::borrowed(module))};
    // PyImport_AddModule only fills the module table; attribute access such as tormo_api.arch
    // needs this assignment.
    parent.attr(name) = sub;
    return sub;
}

// The nodes of a child list, each referred to where the register model keeps it.
class node_iteration final : public py::iteration {
public:
    explicit node_iteration(bp::object nodes) : nodes_(std::move(nodes)) {}

    std::optional<bp::object> next() override {
        // Extracted again on each step from the Python object held below, so no C++ reference is
        // kept between steps.
        const auto& nodes = bp::extract<const std::vector<RegisterNode>&>(nodes_)();
        // An empty list ends here on the first call. Once the end is reached next_ stays put, so
        // further calls keep reporting the end.
        if (next_ == nodes.size()) return std::nullopt;
        // bp::ptr wraps the address of the element instead of copying it, which a noncopyable
        // class requires.
        return bp::object(bp::ptr(&nodes[next_++]));
    }

private:
    // Keeps the list's Python object alive for as long as the iteration, which matters for a list
    // that Python constructed and therefore owns.
    bp::object nodes_;
    std::size_t next_ = 0;
};

// Each call starts a separate iteration at the first node, so loops over the same list don't
// disturb one another.
bp::object iterate_nodes(const bp::object& nodes) {
    return py::next_iterator::make(std::make_shared<node_iteration>(nodes));
}

// The register model's nodes are this process's own static data.
constexpr const char* node_refusal =
    "cannot pickle 'RegisterNode' object: it is a node of this process's register model; pickle its register "
    "(node.reg) instead";
constexpr const char* node_list_refusal =
    "cannot pickle 'iterator_of_RegisterNode' object: it holds nodes of this process's register model; pickle "
    "their registers instead";

}  // namespace

// Replaces character by character and lets everything but '+' and '-' through unchanged: "a+b"
// would become "a_plusb". A register name with some other character that Python identifiers
// exclude would need a new entry in the table.
std::string python_name_of_register(Register reg) {
    static const std::map<char, std::string> replacements = {{'+', "_plus"}, {'-', "_minus"}};
    std::string name;
    for (char c : reg.name()) {
        auto replacement = replacements.find(c);
        if (replacement == replacements.end()) {
            name += c;
        } else {
            name += replacement->second;
        }
    }
    // Compares the whole name, so one that merely contains "if" is left alone. Python's grammar
    // rejects a bare keyword after a dot, hence "if_".
    if (name == "if") name += '_';
    return name;
}

// The iterator class is registered along with the list class whose __iter__ returns it. Methods
// returning nodes or lists use static_reference, since the default policy for a returned reference
// or pointer does not compile in Boost.Python.
void register_arch_classes() {
    py::next_iterator::register_class();
    bp::class_<std::vector<RegisterNode>, boost::noncopyable>("iterator_of_RegisterNode", bp::init<>())
        .def("__iter__", &iterate_nodes)
        .def(py::refuses_pickling(node_list_refusal));

    // Python can neither construct nor copy a node: no_init removes the constructor, and
    // noncopyable leaves out the conversion by value.
    bp::class_<RegisterNode, boost::noncopyable>("RegisterNode", "A node inside of a register tree", bp::no_init)
        .def(py::refuses_pickling(node_refusal))
        .def("parent", &parent_of, static_reference(), "The parent of this node")
        .add_property("reg", &RegisterNode::reg, "The register")
        .add_property("bit_offset", &RegisterNode::bit_offset, "")
        .add_property("byte_offset", &RegisterNode::byte_offset, "")
        .def("root", &RegisterNode::root, static_reference(), "The root node of this node")
        .add_property("root_bit_offset", &RegisterNode::root_bit_offset, "")
        .def("children", &RegisterNode::children, static_reference(), "The children of this node")
        .def("_default_instance", &default_node, static_reference())
        .staticmethod("_default_instance");

    // Left copyable, unlike RegisterNode, because register_arch_submodules converts registers by
    // value. Equality and a hash taken from the id let separate Python copies of one register
    // serve as the same dictionary key.
    bp::class_<Register>("Register", "A handle for a register", bp::no_init)
        .add_property("name", bp::make_function(&Register::name, bp::return_value_policy<bp::copy_const_reference>()),
                      "The human-readable name of this Register -> String")
        .add_property("id", &Register::id, "Unique id of the register -> int")
        .add_property("size_bytes", &Register::size_bytes,
                      "The minimum number of bytes required to store this Register. -> int")
        .add_property("size_bits", &Register::size_bits, "The exact size in bits of this Register. -> int")
        .add_property("category", &Register::category, "The register category")
        .def("node", &Register::node, static_reference(), "The node of the register")
        .def("_default_instance", &default_register, static_reference())
        .staticmethod("_default_instance")
        .def("__hash__", &hash_of)
        .def(bp::self_ns::repr(bp::self))
        .def(bp::self == bp::self)
        .def(py::pickled_without_init());

    using Category = Register::Category;
    // May follow the class whose category property returns it, because the conversion is looked up
    // when the property is read.
    py::enumeration<Category>("RegisterCategory", "Semantic category of registers")
        .value("condensed_flags", Category::condensed_flags)
        .value("general_purpose", Category::general_purpose)
        .value("pc", Category::pc)
        .value("flags", Category::flags)
        .value("control_register", Category::control_register)
        .value("segment_register", Category::segment_register)
        .value("fpu", Category::fpu)
        .value("fpu_flags", Category::fpu_flags)
        .value("simd", Category::simd)
        .value("simd_flags", Category::simd_flags)
        .value("debug_register", Category::debug_register)
        .value("msr_register", Category::msr_register)
        .value("special_purpose", Category::special_purpose);
}

// Must run while the extension module is the current Boost.Python scope: the default-constructed
// scope below stands for that module, and its name becomes the prefix of every sub-module.
void register_arch_submodules() {
    bp::object arch = sub_module(bp::scope(), "arch");
    for (const SubModule& description : processor_sub_modules) {
        bp::object module = sub_module(arch, description.name);
        for (std::uint64_t id = description.first_id; id < description.end_id; ++id) {
            Register reg(id);
            // The assignment stores a Python copy, so the local may go at the end of the step. Two
            // registers with the same Python name would share one attribute, and the higher id
            // would win.
            module.attr(python_name_of_register(reg).c_str()) = reg;
        }
        if (description.define_functions != nullptr) description.define_functions(module);
    }
}

void register_arch_desc() {
    register_arch_classes();
    register_arch_submodules();
}

}  // namespace tormo::python
