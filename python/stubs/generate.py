"""Writes the type stubs of the built tormo_api module, read from the module itself, beside the
module: a stub-only package tormo_api-stubs/ (__init__.pyi and one stub per sub-module), where
mypy, pyright and jedi all look for the stubs of a module that is a single extension.

    python generate.py <directory of the built module>

Classes, their bases and enumerations come from the module's objects; methods and functions
from their signature lines (signatures.py); a property's type from the value that the getter
hands out on an instance made without arguments, else from its docstring's arrow; the element
types of containers from the classes' names (type_names.py). Where none of these says anything,
the stub says `Any`, and a table at the end of tormo_api-stubs/__init__.pyi says where and why.
"""

import ast
import importlib
import re
import sys
import types
from pathlib import Path

import signatures
import type_names

ROOT = "tormo_api"
STUB_PACKAGE = ROOT + "-stubs"
HEADER = (
    "# Generated from the built module by python/stubs/generate.py: do not edit.\n"
    "from collections.abc import Iterable, Iterator\n"
    "from typing import Any, ClassVar, SupportsIndex, overload\n"
)
# Class attributes that are not the class's interface. Python 3.13 (Debian 13's) records
# __firstlineno__ and __static_attributes__ in every class defined in Python: the module's own
# classes have neither, the generator's tests' stand-in classes both.
_SKIPPED = {"__module__", "__doc__", "__slots__", "__dict__", "__weakref__", "__firstlineno__", "__static_attributes__"}
# An enumeration's own tables, which its stub declares with its members, and its __new__:
# int's, with the range of its numbers checked.
_ENUM_TABLES = {"names", "values", "__new__"}


class GenerationError(Exception):
    pass


class Namer:
    """The stub's name of every class of the module, and the types that signature words and
    container names stand for."""

    def __init__(self, module):
        self.classes = {}  # class -> name in the stub
        self.aliases = {}  # another module name of a class -> the class
        self.registered = {}  # the binding library's name of a class -> the class
        for name, value in sorted(vars(module).items()):
            if isinstance(value, type) and value.__module__ == ROOT:
                self.registered[value.__name__] = value
                if name != value.__name__:
                    self.aliases[name] = value
                elif name.isidentifier():
                    self.classes[value] = name
                else:
                    # A name spelled in C++ cannot be written in Python: the stub names the class privately.
                    self.classes[value] = "_" + re.sub(r"\W+", "_", name).strip("_")
        self.untyped = {}  # (place, word) -> why, in the order met

    def of_class(self, cls):
        return self.classes.get(cls) or type_names.BUILTIN.get(cls.__name__) or self.of_word(cls.__name__, cls.__name__)

    def of_word(self, word, place):
        """The stub type of a class named in a signature."""
        if word in type_names.BUILTIN:
            return type_names.BUILTIN[word]
        if word in self.registered:
            return self.classes[self.registered[word]]
        if word in type_names.UNTYPED:
            stub, why = type_names.UNTYPED[word]
            self.untyped[place, word] = why
            return stub
        if type_names.CXX_TYPE_NAME.fullmatch(word):
            self.untyped[place, word] = type_names.CXX_TYPE_NAME_WHY
            return "Any"
        raise GenerationError(f"{place}: no Python type is known for {word!r}: add it to type_names.py, with why")

    def of_element(self, word, place):
        """The stub type of an element named in a container class's name."""
        named = type_names.cxx_element(word)
        if named in type_names.BUILTIN.values():
            return named
        cls = self.registered.get(named) or self.aliases.get(named)
        if cls is not None:
            return self.classes[cls]
        raise GenerationError(f"{place}: no Python type is known for the element {word!r}: add it to type_names.py")


def parameters_text(parameters, namer, place):
    """The parameters as the stub writes them: those without a keyword before a "/"."""
    texts = []
    for parameter in parameters:
        stub_type = namer.of_word(parameter.type, place)
        if stub_type == "str" and place in type_names.BYTE_STRING_FUNCTIONS:
            stub_type = "str | bytes"
        text = f"{parameter.name}: {stub_type}"
        if parameter.optional:
            text += " = " + default_text(parameter.default)
        texts.append(text)
    positional_only = [index for index, parameter in enumerate(parameters) if parameter.positional_only]
    if positional_only:
        texts.insert(positional_only[-1] + 1, "/")
    return texts


def default_text(default):
    """A default's repr as the stub writes it: a plain literal as it is, anything else as `...`."""
    try:
        ast.literal_eval(default)
    except (ValueError, SyntaxError, TypeError):
        return "..."
    return default


def function_lines(name, doc, namer, place, method=True, static=False):
    """The stub of a function or method from its signature lines, an overload per line."""
    found = signatures.signatures(doc)
    if not found:
        why = "its docstring has no signature line"
        namer.untyped[place, "*args"] = why
        returns = "None" if name == "__init__" else "Any"
        first = ["self"] if method and not static else []
        return [f"def {name}({', '.join(first + ['*args: Any', '**kwargs: Any'])}) -> {returns}: ..."]
    rendered = []
    for signature in found:
        parameters = list(signature.parameters)
        texts = parameters_text(parameters[1:] if method and not static else parameters, namer, place)
        if method and not static:
            texts = ["self"] + texts
        if name in ("__eq__", "__ne__"):
            # Compared with any object, the binding library answers NotImplemented for other types.
            texts = ["self", "other: object", "/"]
        returns = type_names.DUNDER_RESULTS.get(name) or namer.of_word(signature.returns, place)
        line = f"def {name}({', '.join(texts)}) -> {returns}: ..."
        if line not in rendered:
            rendered.append(line)
    prefix = ["@staticmethod"] if static else []
    if len(rendered) == 1:
        return prefix + rendered
    return [line for one in rendered for line in prefix + ["@overload", one]]


def container_lines(cls, kind, elements, namer):
    """The methods that the module's container helpers bind, typed by the element types that
    the class's name gives; only those the class has are written."""
    place = cls.__name__
    own = namer.classes[cls]
    types_ = [namer.of_element(element, place) for element in elements]
    if kind == "optional":
        return {"value": [f"value: {types_[0]} | None"]}
    if kind == "iterator":
        return {"__iter__": [f"def __iter__(self) -> Iterator[{types_[0]}]: ..."]}
    if kind == "entry":
        key, value = types_
        return {"key": [f"def key(self) -> {key}: ..."], "data": [f"def data(self) -> {value}: ..."]}
    if kind == "sequence":
        (item,) = types_
        return {
            "__len__": ["def __len__(self) -> int: ..."],
            "__getitem__": [
                "@overload",
                f"def __getitem__(self, index: SupportsIndex, /) -> {item}: ...",
                "@overload",
                f"def __getitem__(self, index: slice, /) -> {own}: ...",
            ],
            "__setitem__": [
                "@overload",
                f"def __setitem__(self, index: SupportsIndex, value: {item}, /) -> None: ...",
                "@overload",
                f"def __setitem__(self, index: slice, value: Iterable[{item}], /) -> None: ...",
            ],
            "__delitem__": ["def __delitem__(self, index: SupportsIndex | slice, /) -> None: ..."],
            "__contains__": ["def __contains__(self, value: object, /) -> bool: ..."],
            "__iter__": [f"def __iter__(self) -> Iterator[{item}]: ..."],
            "append": [f"def append(self, value: {item}, /) -> None: ..."],
            "extend": [f"def extend(self, values: Iterable[{item}], /) -> None: ..."],
            # A list of records is an Arrow table; the capsules are PyCapsules.
            "__arrow_c_schema__": ["def __arrow_c_schema__(self) -> object: ..."],
            "__arrow_c_array__": [
                "def __arrow_c_array__(self, requested_schema: object = None) -> tuple[object, object]: ..."
            ],
        }
    key, value = types_
    entry = namer.registered.get(f"map_indexing_suite_{cls.__name__}_entry")
    iterated = namer.classes[entry] if entry else "Any"
    return {
        "__len__": ["def __len__(self) -> int: ..."],
        "__getitem__": [f"def __getitem__(self, key: {key}, /) -> {value}: ..."],
        "__setitem__": [f"def __setitem__(self, key: {key}, value: {value}, /) -> None: ..."],
        "__delitem__": [f"def __delitem__(self, key: {key}, /) -> None: ..."],
        "__contains__": ["def __contains__(self, key: object, /) -> bool: ..."],
        "__iter__": [f"def __iter__(self) -> Iterator[{iterated}]: ..."],
    }


def sample_of(cls, signature_lines):
    """An instance to read property values from: made without arguments when an overload of
    __init__ takes none, else the class's own default instance, if it has one."""
    if any(all(p.optional for p in s.parameters[1:]) for s in signature_lines):
        try:
            return cls()
        except Exception:
            pass
    default = vars(cls).get("_default_instance")
    if isinstance(default, staticmethod):
        return default.__func__()
    return None


def value_of(sample, name):
    try:
        return getattr(sample, name)
    except Exception:
        return None  # a getter that needs a fuller value than the sample


def property_lines(name, prop, cls, sample, namer):
    place = f"{cls.__name__}.{name}"
    value = value_of(sample, name) if sample is not None else None
    if value is not None:
        stub_type = namer.of_class(type(value))
    elif named := signatures.property_type(prop.__doc__):
        stub_type = namer.of_word(type_names.PROPERTY_WORDS.get(named, named), place)
    else:
        stub_type = "Any"
        namer.untyped[place, "property"] = "no value to read and no type in its docstring"
    if prop.fset is not None:
        return [f"{name}: {stub_type}"]
    return ["@property", f"def {name}(self) -> {stub_type}: ..."]


def class_lines(cls, namer):
    name = namer.classes[cls]
    is_enum = any(base.__name__ == "enum" and base.__module__ == "Boost.Python" for base in cls.__mro__)
    bases = [namer.classes[base] for base in cls.__bases__ if base in namer.classes]
    if is_enum:
        bases = ["int"]
    elif not bases:
        bases = [b.__name__ for b in cls.__bases__ if b.__module__ == "builtins" and b is not object]
    if type(cls) is not type:
        bases.append(f"metaclass={metaclass_name(type(cls))}")
    lines = [f"class {name}({', '.join(bases)}):" if bases else f"class {name}:"]
    body = []
    if is_enum:
        body += [f"{member}: ClassVar[{name}]" for member, value in vars(cls).items() if isinstance(value, cls)]
        body += [f"names: ClassVar[dict[str, {name}]]", f"values: ClassVar[dict[int, {name}]]"]
        body += ["@property", "def name(self) -> str: ..."]
    container = type_names.container(cls.__name__)
    bound_by_helper = container_lines(cls, *container, namer) if container else {}
    init_signatures = signatures.signatures(getattr(vars(cls).get("__init__"), "__doc__", None))
    sample = None
    for attribute, value in vars(cls).items():
        place = f"{cls.__name__}.{attribute}"
        if attribute in _SKIPPED or (is_enum and (isinstance(value, cls) or attribute in _ENUM_TABLES)):
            continue
        if attribute in bound_by_helper:
            body += bound_by_helper[attribute]
        elif isinstance(value, property):
            if sample is None:
                sample = sample_of(cls, init_signatures)
            body += property_lines(attribute, value, cls, sample, namer)
        elif isinstance(value, staticmethod):
            body += function_lines(attribute, value.__func__.__doc__, namer, place, static=True)
        elif attribute == "__hash__" and value is None:
            body.append("__hash__: ClassVar[None]  # type: ignore[assignment]")
        elif callable(value) and hasattr(object, attribute) and not signatures.signatures(value.__doc__):
            # The binding library's own defaults, without signatures (__reduce__, the __init__
            # of a class that Python cannot make): object declares them.
            continue
        elif callable(value):
            body += function_lines(attribute, value.__doc__, namer, place)
        else:
            body.append(f"{attribute}: ClassVar[{namer.of_class(type(value))}]")
    return lines + ["    " + line for line in body or ["..."]]


def metaclass_name(metaclass):
    """The binding library's metaclass (Boost.Python.class) cannot be imported: the stub
    declares it privately under its dotted name."""
    return "_" + f"{metaclass.__module__}.{metaclass.__name__}".replace(".", "_")


def module_text(module, namer):
    """The stub of one module: its classes and functions, the classes it shares under another
    name, and its objects and sub-modules by type."""
    lines = [HEADER]
    if module.__name__ != ROOT:
        shared = {type(v) for v in vars(module).values()} & set(namer.classes)
        lines += [f"from {ROOT} import {namer.classes[cls]}" for cls in sorted(shared, key=namer.classes.get)]
    defined = [v for v in vars(module).values() if isinstance(v, type) and v.__module__ == module.__name__]
    for metaclass in sorted({type(cls) for cls in defined} - {type}, key=metaclass_name):
        lines.append(f"class {metaclass_name(metaclass)}(type): ...")
    for name, value in sorted(vars(module).items()):
        if name.startswith("__"):
            continue
        place = f"{module.__name__}.{name}"
        if isinstance(value, types.ModuleType):
            lines.append(f"from {module.__name__} import {name} as {name}")
        elif name in namer.aliases:
            lines.append(f"{name} = {namer.classes[value]}")
        elif value in namer.classes and value.__module__ == module.__name__:
            lines += ["", *class_lines(value, namer)]
        elif callable(value):
            lines += ["", *function_lines(name, value.__doc__, namer, place, method=False)]
        else:
            lines.append(f"{name}: {namer.of_class(type(value))}")
    return "\n".join(lines) + "\n"


def sub_modules(module):
    return [value for value in vars(module).values() if isinstance(value, types.ModuleType)]


def write(module, namer, directory, folder=None):
    """A package's stub as <folder>/__init__.pyi (the package's name unless given), a leaf
    module's as <name>.pyi."""
    children = sub_modules(module)
    short_name = module.__name__.rsplit(".", 1)[-1]
    path = directory / (folder or short_name) / "__init__.pyi" if children else directory / f"{short_name}.pyi"
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(module_text(module, namer))
    for child in children:
        write(child, namer, path.parent)


def main(directory):
    directory = Path(directory)
    sys.path.insert(0, str(directory))
    module = importlib.import_module(ROOT)
    # A function of the table that the module lacks would leave its byte strings typed str unseen.
    for place in type_names.BYTE_STRING_FUNCTIONS:
        owner, name = place.split(".")
        if not hasattr(getattr(module, owner, None), name):
            raise GenerationError(f"type_names.BYTE_STRING_FUNCTIONS names {place}, which the module lacks")
    namer = Namer(module)
    stubs = directory / STUB_PACKAGE
    write(module, namer, directory, STUB_PACKAGE)
    # Where the stubs say Any, and why, for the reader of the stubs.
    with open(stubs / "__init__.pyi", "a") as root_stub:
        root_stub.write("\n# Untyped: where the stubs above say Any, and why.\n")
        for (place, word), why in namer.untyped.items():
            root_stub.write(f"# {place} ({word}): {why}\n")


if __name__ == "__main__":
    try:
        main(*sys.argv[1:])
    except GenerationError as error:
        sys.exit(f"{sys.argv[0]}: {error}")
