// References into lists, maps and optionals several owners deep, under the sanitizers: an
// interpreter embedded in this program runs each scenario on the fixture module built into
// it, with Python's own allocator off so that a read of freed memory is caught. Each
// scenario keeps a reference across a change of its owners, reads it, drops it, and then
// uses the lists again.
#include <ostream>
#include <string>

#include <Python.h>
#include <gtest/gtest.h>

extern "C" PyObject* PyInit_tormo_api_fixtures();

namespace {

class EmbeddedPython : public ::testing::Environment {
public:
    void SetUp() override {
        // Python's small-object allocator would hide freed objects from the sanitizer.
        PyPreConfig preconfig;
        PyPreConfig_InitPythonConfig(&preconfig);
        preconfig.allocator = PYMEM_ALLOCATOR_MALLOC;
        Py_PreInitialize(&preconfig);
        PyImport_AppendInittab("tormo_api_fixtures", &PyInit_tormo_api_fixtures);
        Py_Initialize();
    }
    void TearDown() override { Py_FinalizeEx(); }
};

const auto* const embedded_python = ::testing::AddGlobalTestEnvironment(new EmbeddedPython);

}  // namespace

// The interpreter keeps memory to its end by design (newer ones more of it), which is not this
// program's leak: the leak check is off here, whatever the environment asks.
extern "C" int __lsan_is_turned_off() { return 1; }

namespace {

// Runs `script` in a fresh namespace; the failure is the Python error's text.
std::string run(const std::string& script) {
    PyObject* globals = PyDict_New();
    PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
    PyObject* result = PyRun_String(script.c_str(), Py_file_input, globals, globals);
    std::string failure;
    if (result == nullptr) {
        PyObject *type = nullptr, *error = nullptr, *traceback = nullptr;
        PyErr_Fetch(&type, &error, &traceback);
        PyObject* text = PyObject_Repr(error != nullptr ? error : type);
        failure = text != nullptr ? PyUnicode_AsUTF8(text) : "unprintable error";
        Py_XDECREF(text);
        Py_XDECREF(type);
        Py_XDECREF(error);
        Py_XDECREF(traceback);
    }
    Py_XDECREF(result);
    Py_DECREF(globals);
    return failure;
}

const char* const setup = R"(
import gc
from tormo_api_fixtures import FixtureOwner, FixtureValue, nest_of, vector_of_FixtureNest

def raises(error, access):
    try:
        access()
    except error:
        return True
    return False

def still_sound():
    gc.collect()
    fresh = FixtureOwner()
    fresh.nests.extend([nest_of("cd")] * 3)
    kept = [fresh.nests[2].values[1], fresh.nests[1].by_name["b"]]
    del fresh.nests[0]
    del fresh.nests[0].by_name["b"]
    assert [value.text[:1] for value in kept] == ["d", "d"]
)";

struct Scenario {
    const char* name;
    const char* script;
};

// Test listings show the scenario's name rather than its bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class KeptReference : public ::testing::TestWithParam<Scenario> {};

TEST_P(KeptReference, FollowsOrRaisesAndIsDroppedCleanly) {
    EXPECT_EQ(run(std::string(setup) + GetParam().script + "\nstill_sound()\n"), "");
}

INSTANTIATE_TEST_SUITE_P(Wrappers, KeptReference,
                         ::testing::Values(Scenario{"ElementOfAnEmptiedOptional", R"(
owner = FixtureOwner()
owner.maybe_nest.value = nest_of("ab")
element = owner.maybe_nest.value.values[0]
owner.maybe_nest.value = None
assert raises(RuntimeError, lambda: element.text)
del element
)"},
                                           Scenario{"ElementOfAGrownList", R"(
owner = FixtureOwner()
owner.nests.append(nest_of("ab"))
element = owner.nests[0].values[1]
owner.nests.extend([nest_of("xy")] * 100)
assert element.text[:1] == "b"
del element
other = nest_of("pq")
del other.values[0]
)"},
                                           Scenario{"ElementOfAShrunkList", R"(
owner = FixtureOwner()
owner.nests.extend([nest_of("ab")] * 2)
element = owner.nests[1].values[1]
owner.nests = vector_of_FixtureNest()
assert raises(IndexError, lambda: element.text)
owner.nests.append(nest_of("xy"))
del element
)"},
                                           Scenario{"DataOfARemovedMapEntry", R"(
owner = FixtureOwner()
owner.nest = nest_of("ab")
entries = list(owner.nest.by_name)
data = entries[1].data()
del owner.nest.by_name["b"]
owner.nest.by_name["c"] = FixtureValue("c" * 64)
assert data.text[:1] == "b"
assert raises(KeyError, entries[1].data) and raises(KeyError, entries[1].key)
del entries, data
)"},
                                           Scenario{"MapReplacedThroughItsOwner", R"(
owner = FixtureOwner()
owner.nest_by_name["n"] = nest_of("ab")
value = owner.nest_by_name["n"].by_name["a"]
owner.nest_by_name = type(owner.nest_by_name)()
assert raises(KeyError, lambda: value.text)
del value
)"},
                                           Scenario{"ElementsRemovedAndMovedThroughTheList", R"(
owner = FixtureOwner()
owner.nests.extend([nest_of("ab"), nest_of("cd"), nest_of("ef")])
kept = list(owner.nests)
inner = [nest.values[1] for nest in kept]
del owner.nests[0:2]
owner.nests[1:1] = [nest_of("xy")]
assert [value.text[:1] for value in inner] == ["b", "d", "f"]
assert owner.nests[0] is kept[2]
del kept, inner
)"}),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
