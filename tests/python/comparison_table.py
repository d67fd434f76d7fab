"""Rows of comparison tables: the results of ==, !=, <=, >, >=, < in that order.

A row may be shorter than six for a class that binds only some of the operators.
"""

import operator

OPERATORS = (operator.eq, operator.ne, operator.le, operator.gt, operator.ge, operator.lt)

EQUAL = (True, False, True, False, True, False)
LESS = (False, True, True, False, False, True)
GREATER = (False, True, False, True, True, False)


def comparisons(a, b, count):
    return tuple(compare(a, b) for compare in OPERATORS[:count])
