"""Reading the binding library's docstrings: the Python signature lines of a function (one per
overload) and the type a property's docstring names after its arrow.

A signature line reads `name( (type)arg1, (type)name [, (type)name=default [, ...]]) -> type`:
each parameter's Python class in parentheses before its name, optional ones in nested brackets
with their default's repr when there is one. Names arg1, arg2, ... are the library's own for
parameters declared without keywords, which can only be passed by position.
"""

import re
from dataclasses import dataclass

_SIGNATURE_LINE = re.compile(r"^(?P<name>\w+)\((?P<params>.*)\) -> (?P<returns>.+?)(?: :)?$")
_PARAMETER = re.compile(r"\((?P<type>[^()]*)\)(?P<name>\w+)")
_UNNAMED = re.compile(r"arg\d+")


@dataclass(frozen=True)
class Parameter:
    name: str
    type: str
    optional: bool = False
    default: str | None = None  # the default's repr, when the line shows it

    @property
    def positional_only(self):
        return _UNNAMED.fullmatch(self.name) is not None


@dataclass(frozen=True)
class Signature:
    name: str
    parameters: tuple[Parameter, ...]
    returns: str


def signatures(doc):
    """Every overload's signature in a function's docstring, in the order shown. An author's text
    is indented under its line, so only lines at the margin are read."""
    found = []
    for line in (doc or "").splitlines():
        match = _SIGNATURE_LINE.match(line)
        if match:
            parameters = tuple(_parameters(match["params"]))
            found.append(Signature(match["name"], parameters, _unqualified(match["returns"])))
    return found


def _parameters(text):
    position, optional = 0, False
    while position < len(text):
        if text.startswith("[", position):
            optional = True
            position += 1
            continue
        match = _PARAMETER.search(text, position)
        if match is None:
            break
        position = match.end()
        default = None
        if text.startswith("=", position):
            default, position = _default_at(text, position + 1)
        yield Parameter(match["name"], _unqualified(match["type"]), optional, default)
        # Separators and the closing brackets of the optional ones.
        while position < len(text) and text[position] in " ,]":
            position += 1


def _default_at(text, start):
    """The repr of a default, read up to the separator that ends it: a quoted string may hold
    any separator."""
    if text[start] in "'\"":
        quote, position = text[start], start + 1
        while text[position] != quote:
            position += 2 if text[position] == "\\" else 1
        return text[start : position + 1], position + 1
    end = start
    while end < len(text) and text[end] not in " ,]":
        end += 1
    return text[start:end], end


def _unqualified(type_name):
    """Later releases of the binding library (the cmeel-boost wheel's, on Debian 13) name a
    class of the parent module in a sub-module's signature with its module, in its parameters
    and its result alike; both spellings name the same class."""
    return type_name.removeprefix("tormo_api.")


def property_type(doc):
    """The type a property's docstring names after its arrow ("Offset -> integer"), or None."""
    if not doc or "->" not in doc:
        return None
    named = doc.rsplit("->", 1)[1].strip().rstrip(".")
    return named or None
