#pragma once
// What a registration function needs to bind value types the way the whole module does.
//
//   bp::class_<Range>("Range", "A range.", bp::init<>())
//       .def(py::init<std::uint64_t, Page>((bp::arg("begin"), bp::arg("page")), "From its start and a page."))
//       .def(py::field("begin", &Range::begin, "Start of the range -> int"))       // read/write
//       .def(py::read_only_field("pages", &Range::pages, "Its pages -> list(Page)"));
//   py::register_vector<std::vector<Range>>("vector_of_Range");
//   py::register_map<std::map<std::string, Range>>("map_std::string_to_Range");
//   py::register_optional<Range>("OptionalRange");
//
// - `py::field` / `py::read_only_field` pick by the member's type: strings, numbers, bools and
//   enumerations are copies; class types (values, lists, maps, optionals) are references into
//   the owner. Never bind a class-typed member with def_readwrite: its address moves or dies
//   with the owner. `py::copied_field` hands out a copy of a class-typed value handle (a
//   register) whose Python object hashes by value.
// - register_vector / register_map / register_optional make the `vector_of_X`, `map_K_to_V`
//   and `OptionalX` classes (no docstring) and return the class_ for anything more (the
//   byte-list views). List elements need `==`; elements, keys and values are copied in and
//   out. Register each C++ type once in the process: a second registration of a type fails
//   the import under warnings-as-errors. Their methods are compiled once, in python/py/*.cpp,
//   which a target that uses these helpers builds in with tormo_add_binding_helpers (CMake).
// - A reference (an element, an entry's value, an optional's value, a member) holds its
//   owner's Python object and finds its part again on every access, at any depth; once the
//   part is gone it raises "Index out of range", KeyError or the optional's message. Elements
//   and values removed through their list or map keep a copy of what they were.
// - Every class with a py::field, and every list, map and optional class, pickles and copies
//   (pickling.h); a value class bound without fields takes `.def(py::pickled())`.
// - A constructor with arguments is `py::init<...>`, never the binding library's `init<...>`;
//   any other function with arguments is bound through `py::ordered_function`: both find a
//   class-typed argument after converting the others (class_arguments_last.h), since a
//   conversion may run Python code that moves it (an element of a list that it grows).
// - A function that returns such a value by value is bound with the call policy
//   `py::moved_result` (moved_result.h), which moves the result into its Python object
//   instead of copying it.

#include "python/py/class_arguments_last.h"
#include "python/py/field.h"
#include "python/py/init.h"
#include "python/py/list.h"
#include "python/py/map.h"
#include "python/py/moved_result.h"
#include "python/py/optional.h"
#include "python/py/pickling.h"
