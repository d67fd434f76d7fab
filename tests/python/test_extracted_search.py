"""Search requests, items and results: constructors and their overloads, defaults,
references into the request and the result, item equality by transition, text forms."""

import pytest

from docstring_table import docstring_id, method_doc, shown
from tormo_api import (
    criterion,
    criterion_type,
    execution_range,
    search_item,
    search_request,
    search_result,
    vector_of_criterion,
    vector_of_search_item,
)
from value_fields import check_refused_assignment, made

ALL_ONES = 2**64 - 1

DOCSTRINGS = [
    (search_request, "Criteria for a search."),
    (
        search_request.__init__,
        method_doc(
            ("__init__( (object)arg1) -> None",),
            (
                "__init__( (object)self, (vector_of_criterion)filters [, (bool)need_all=True]) -> None",
                "Create a search request from the list of filters.\n\n"
                "@param filters A list of filters to add to the search initially\n"
                "@param need_all True if you need all criteria (AND), False for an OR\n",
            ),
            (
                "__init__( (object)self, (criterion)filter) -> None",
                "Create search request from one filter.\n\n@param filter The filter to use for the search",
            ),
        ),
    ),
    (search_request.criteria, "Criteria -> list(criterion)"),
    (
        search_request.need_all,
        "If true, all criteria need to match (AND), else any criteria need to match (OR) -> bool",
    ),
    (search_request.max_results, "Maximum number of results to return. 0 for infinite. -> int"),
    (search_request.max_sequences, "Maximum number of sequences to check. 0 for infinite. Acts on top of the range."),
    (search_item, "Single result of a search."),
    (search_item.transition_id, "Transition id of the result -> int"),
    (search_item.pc, "Program Counter at the result (rip) -> int"),
    (search_item.asid, "Address Space IDentifier at the result (cr3)-> int"),
    (vector_of_search_item, None),
    (search_result, "Result of a search."),
    (search_result.content, "Matching items -> list(search_item)"),
    (search_result.remaining_range, "Range not checked due to a reached limit"),
]


@pytest.mark.parametrize("documented, docstring", DOCSTRINGS, ids=docstring_id)
def test_docstring(documented, docstring):
    assert shown(documented) == docstring


def criteria_of(*addresses):
    values = vector_of_criterion()
    for address in addresses:
        values.append(made(criterion, type=criterion_type.address, address=address))
    return values


def request_fields(request):
    return ([c.address for c in request.criteria], request.need_all, request.max_results, request.max_sequences)


@pytest.mark.parametrize(
    "make, expected",
    [
        (lambda: search_request(), ([], True, 0, 0)),
        (lambda: search_request(criteria_of(1, 2)), ([1, 2], True, 0, 0)),
        (lambda: search_request(criteria_of(1, 2), False), ([1, 2], False, 0, 0)),
        (lambda: search_request(filters=criteria_of(), need_all=False), ([], False, 0, 0)),
        (lambda: search_request(criteria_of(3)[0]), ([3], True, 0, 0)),
        (lambda: search_request(filter=criteria_of(4)[0]), ([4], True, 0, 0)),
    ],
)
def test_request_constructors(make, expected):
    assert request_fields(make()) == expected


@pytest.mark.parametrize(
    "make",
    [
        lambda: search_request([criterion()]),  # a Python list is no vector_of_criterion
        lambda: search_request(criteria_of(1), False, 1),
        lambda: search_request(filter=criteria_of(1)),
        lambda: search_request(filters=criterion()),
        lambda: search_request(criterion(), False),
    ],
)
def test_request_constructor_refusals(make):
    with pytest.raises(TypeError):
        make()


def test_request_criteria_are_copied_in_and_a_reference_out():
    filters = criteria_of(1)
    request = search_request(filters)
    filters.append(criterion())
    criteria = request.criteria
    criteria.append(made(criterion, type=criterion_type.address, address=2))
    criteria[0].address = 7
    assert request_fields(request)[0] == [7, 2]
    assert len(filters) == 2
    # Assigning a list copies it.
    request.criteria = filters
    filters.append(criterion())
    assert (len(request.criteria), len(criteria)) == (2, 2)


@pytest.mark.parametrize(
    "owner, field, value, error",
    [
        (search_request(), "max_results", 2**32, OverflowError),
        (search_request(), "max_results", -1, OverflowError),
        (search_request(), "max_sequences", 2**64, OverflowError),
        (search_request(), "criteria", [criterion()], TypeError),
        (search_item(), "pc", -1, OverflowError),
        (search_result(), "content", vector_of_criterion(), TypeError),
        (search_result(), "remaining_range", search_item(), TypeError),
    ],
)
def test_refused_assignments_leave_the_field(owner, field, value, error):
    check_refused_assignment(owner, field, value, error)


def test_limits_take_their_whole_width():
    request = made(search_request, max_results=2**32 - 1, max_sequences=ALL_ONES)
    assert (request.max_results, request.max_sequences) == (2**32 - 1, ALL_ONES)


def test_item_and_result_defaults():
    item, result = search_item(), search_result()
    assert (item.transition_id, item.pc, item.asid) == (ALL_ONES, 0, 0)
    remaining = result.remaining_range
    assert len(result.content) == 0
    assert (remaining.run_name, remaining.sequence_identifier, remaining.instruction_index, remaining.range) == (
        "",
        0,
        0,
        0,
    )


@pytest.mark.parametrize(
    "candidate, found",
    [
        (made(search_item, transition_id=5, pc=0x401000, asid=0x1000), True),
        (made(search_item, transition_id=5), True),
        (made(search_item, transition_id=6, pc=0x401000, asid=0x1000), False),
        (5, False),
    ],
)
def test_item_membership_compares_the_transition_only(candidate, found):
    items = vector_of_search_item()
    items.append(made(search_item, transition_id=5, pc=0x401000, asid=0x1000))
    assert (candidate in items) is found


def test_result_members_are_references_into_the_result():
    result = search_result()
    items, remaining = result.content, result.remaining_range
    items.append(made(search_item, transition_id=3))
    remaining.sequence_identifier = 9
    assert ([item.transition_id for item in result.content], result.remaining_range.sequence_identifier) == ([3], 9)
    result.remaining_range = execution_range(5, 2)
    assert (remaining.run_name, remaining.sequence_identifier, remaining.range) == ("Execution run", 5, 2)


TEXT_FORMS = [
    (search_request(), "search_request(<0 filters>, need_all=1)"),
    (search_request(criteria_of(1, 2), False), "search_request(<2 filters>, need_all=0)"),
    (search_item(), "search_item(transition_id=18446744073709551615, pc=0, asid=0)"),
    (made(search_item, transition_id=0, pc=0x401000, asid=16), "search_item(transition_id=0, pc=4198400, asid=16)"),
    (search_result(), "search_result(nodes=<0 elements>)"),
]


@pytest.mark.parametrize("value, text", TEXT_FORMS, ids=[text for _, text in TEXT_FORMS])
def test_text_form(value, text):
    assert repr(value) == str(value) == text


def test_result_text_counts_its_items():
    result = search_result()
    result.content.extend([search_item(), search_item()])
    assert repr(result) == "search_result(nodes=<2 elements>)"


@pytest.mark.parametrize("cls", [criterion, search_request, search_item, search_result])
def test_classes_compare_by_identity(cls):
    value = cls()
    assert (value == value, value == cls()) == (True, False)
