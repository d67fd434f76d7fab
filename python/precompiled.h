// The headers that nearly every file of the binding layer includes and that cost most of its
// compile time: Boost.Python's class and converter machinery and the standard containers it
// instantiates. The build precompiles them once per module (python/CMakeLists.txt); each file
// still includes what it uses, so that it compiles without them too.
#pragma once

// Python.h first: it defines feature macros that the C library's headers must see.
#include <boost/python/args.hpp>
#include <boost/python/back_reference.hpp>
#include <boost/python/class.hpp>
#include <boost/python/def.hpp>
#include <boost/python/def_visitor.hpp>
#include <boost/python/enum.hpp>
#include <boost/python/errors.hpp>
#include <boost/python/extract.hpp>
#include <boost/python/init.hpp>
#include <boost/python/make_function.hpp>
#include <boost/python/object.hpp>
#include <boost/python/operators.hpp>
#include <boost/python/scope.hpp>
#include <boost/python/str.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
