#pragma once
// Constructors with arguments, as `class_::def` visitors that stand for the binding
// library's `init<...>`: `.def(py::init<PhysicalAddress, std::uint16_t>((bp::arg("address"),
// bp::arg("size")), "doc"))`. The object is built as `init<...>` builds it, in the class's
// own holder, and the docstring is the same; a class-typed argument is found after all the
// others are converted (class_arguments_last.h).

#include <cstddef>
#include <utility>

#include <boost/mpl/vector.hpp>
#include <boost/python/def_visitor.hpp>
#include <boost/python/default_call_policies.hpp>
#include <boost/python/object/make_holder.hpp>

#include "python/py/class_arguments_last.h"

namespace tormo::python::py {

template <class Keywords, class... Arguments>
class init_visitor : public boost::python::def_visitor<init_visitor<Keywords, Arguments...>> {
public:
    init_visitor(Keywords keywords, const char* doc) : keywords_(std::move(keywords)), doc_(doc) {}

    template <class Class>
    void visit(Class& cls) const {
        namespace bp = boost::python;
        using holder = typename Class::metadata::holder;
        auto construct = [](PyObject* self, const Arguments&... arguments) {
            bp::objects::make_holder<sizeof...(
                Arguments)>::template apply<holder, boost::mpl::vector<Arguments...>>::execute(self, arguments...);
        };
        using signature = boost::mpl::vector<void, PyObject*, const Arguments&...>;
        cls.def("__init__", ordered_function(construct, bp::default_call_policies(), signature(), keywords_), doc_);
    }

private:
    Keywords keywords_;
    const char* doc_;
};

template <class... Arguments, class Keywords>
init_visitor<Keywords, Arguments...> init(const Keywords& keywords, const char* doc) {
    return {keywords, doc};
}

}  // namespace tormo::python::py
