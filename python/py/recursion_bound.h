#pragma once
// A bound of its own on a walk that recurses through C++ calls: a walk as deep as a value
// allows stops at a depth that a small thread stack holds, with RecursionError, rather than
// at the interpreter's recursion limits, whose defaults and reach into C calls differ between
// Python versions (3.12 and later count C recursion apart, up to a far higher default).

#include <Python.h>

#include "python/py/raise.h"

namespace tormo::python::py {

// One level of the walk `Walk`, which names the message of its RecursionError
// (`Walk::exceeded`); each walk counts its own levels on each thread.
template <class Walk>
class recursion_bound {
public:
    static constexpr int max_depth = 1000;

    recursion_bound() {
        if (depth() == max_depth) raise(PyExc_RecursionError, Walk::exceeded);
        ++depth();
    }
    ~recursion_bound() { --depth(); }
    recursion_bound(const recursion_bound&) = delete;
    recursion_bound& operator=(const recursion_bound&) = delete;

private:
    static int& depth() {
        thread_local int levels = 0;
        return levels;
    }
};

}  // namespace tormo::python::py
