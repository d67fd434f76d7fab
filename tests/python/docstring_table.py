"""Docstrings as the module shows them, for the tables of exact docstrings.

A property's docstring is the author's text alone; a method's is the binding library's
Python signature line for each overload followed by the author's text, without any C++
signature.
"""

import re


def method_doc(*overloads):
    """The docstring of a method: per overload, its signature line and its indented text."""
    docs = []
    for signature, *text in overloads:
        doc = f"\n{signature}"
        if text:
            doc += " :\n    " + text[0].replace("\n", "\n    ")
        docs.append(doc)
    return "\n".join(docs)


def boost_signature_types_unqualified(doc):
    """Later Boost.Python releases name a class of the parent module in the signature line of
    a sub-module's function with its module ("(tormo_api.Register)arg1"); the signature line is
    the binding library's own text, so both spellings are taken."""
    if doc is None:
        return None
    return re.sub(r"\btormo_api\.(?=\w+(\)|$| :|\n))", "", doc)


def docstring_id(value):
    return getattr(value, "__qualname__", None)


def shown(documented):
    """The docstring of a class, property or method as the tables write it."""
    return boost_signature_types_unqualified(documented.__doc__)
