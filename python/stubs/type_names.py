"""What the names in signatures and class names mean as Python types.

A signature names a parameter's or result's Python class; container classes are named after
their C++ element types by convention (`vector_of_X`, `map_K_to_V`, `OptionalX`). The words
that name no Python type usefully (UNTYPED, and C++ type names) are listed with why: the stubs
say `Any` there rather than guess. A name that is in none of these tables and no class of the
module stops the generator, so that a new binding's types are looked at, not guessed.
"""

import re

# Python's own types, by the names the signatures give them.
BUILTIN = {"int": "int", "str": "str", "bool": "bool", "float": "float", "None": "None", "bytearray": "bytearray"}

# The words that property docstrings name Python's own types with, after their arrow.
PROPERTY_WORDS = {"integer": "int", "string": "str", "boolean": "bool"}

# C++ spellings and aliases that container class names carry, as the Python type their
# elements convert to (a builtin, or the list class the C++ type is registered with).
CXX_NAMES = {
    "std_string": "str",
    "std::string": "str",
    "MarkerName": "str",  # std::string
    "unsigned_char": "int",
    "byte": "int",
    "UInt64": "int",
    "std_uint32_t": "int",
    "std::uint64_t": "int",
    "std::size_t": "int",
    "sequence_node_id": "int",  # std::uint64_t
    "MarkerSet": "vector_of_sequence_node_id",  # std::vector<std::uint64_t>
    "std::vector<byte>": "vector_of_unsigned_char",  # std::vector<std::uint8_t>
    "ForwardAnalysisInformation": "ForwardTaintingWarning",  # AnalysisInformation::Forward
    "BackwardAnalysisInformation": "BackwardTaintingWarning",  # AnalysisInformation::Backward
    "ParserResgiterSlice": "ParserRegisterSlice",  # the list class's name is misspelt
}

# Words that say nothing useful about a type, each with the stub type written instead and why.
UNTYPED = {
    "object": ("Any", "the binding takes or gives a Python object as it is, of no class it names"),
    "list": ("list[Any]", "a Python list built by hand: the signature does not name its elements"),
    "dict": ("dict[Any, Any]", "a Python dict built by hand: the signature names neither keys nor values"),
    "tuple": ("tuple[Any, ...]", "a Python tuple built by hand: the signature does not name its items"),
    "function": ("Any", "a Python callable, whose own parameters the signature does not name"),
    "method": ("Any", "a bound method handed back as it is: the signature does not name what it returns"),
}

# Functions whose str parameter is a byte string, for raw bytes: the binding library takes bytes
# as they are and a str as its UTF-8 encoding, though the signature names str alone (as it does
# for every string parameter, most of which are names and texts).
BYTE_STRING_FUNCTIONS = {
    "tormo_connection.memory_search_buffer",
    "tormo_connection.search_in_memory_request",
    "tormo_connection.search_in_memory_request_filtered",
    "tormo_connection.search_in_memory_stream",
}

# What Python itself requires of these methods' results, whatever a signature says.
DUNDER_RESULTS = {
    "__repr__": "str",
    "__str__": "str",
    "__len__": "int",
    "__hash__": "int",
    "__contains__": "bool",
    "__reduce__": "str | tuple[Any, ...]",
    "__buffer__": "memoryview",
    "_repr_pretty_": "None",
}

# A C++ type's name where a signature should name a Python class: the binding library knows
# no Python class for that type.
CXX_TYPE_NAME = re.compile(r".*(::|<).*")
CXX_TYPE_NAME_WHY = "a C++ type's name: the binding library has no Python class for the type"

_ENTRY = re.compile(r"map_indexing_suite_map_(?P<key>.+?)_to_(?P<value>.+)_entry")
_ITERATOR = re.compile(r"iterator_of_(?P<element>.+)")
_VECTOR = re.compile(r"vector_of_(?P<element>.+)")
_MAP = re.compile(r"map_(?P<key>.+?)_to_(?P<value>.+)")
_OPTIONAL = re.compile(r"Optional(?P<element>\w+)")
_CXX_VECTOR = re.compile(r"std::vector<(?P<element>.+)>")


def container(class_name):
    """(kind, element names) of a container class by its name: ("sequence", (X,)),
    ("mapping", (K, V)), ("entry", (K, V)) for the entries a map's iteration gives,
    ("iterator", (X,)) for an iterable of X, or ("optional", (X,)); None for any other class.
    A map's key is read up to the first "_to_": no key type's name holds one."""
    kinds = (
        ("entry", _ENTRY),
        ("iterator", _ITERATOR),
        ("sequence", _VECTOR),
        ("mapping", _MAP),
        ("optional", _OPTIONAL),
    )
    for kind, pattern in kinds:
        match = pattern.fullmatch(class_name)
        if match:
            return kind, tuple(match.groupdict().values())
    return None


def cxx_element(word):
    """A C++ element spelling as the Python class or builtin it stands for, by name: a
    std::vector<X> is the list class of X; a qualified name (prototypes::Argument) is the class
    registered under its last part. Returns a class name or a builtin's stub type."""
    if word in CXX_NAMES:
        return CXX_NAMES[word]
    match = _CXX_VECTOR.fullmatch(word)
    if match:
        return "vector_of_" + match["element"]
    unqualified = word.rsplit("::", 1)[-1]
    return CXX_NAMES.get(unqualified, unqualified)
