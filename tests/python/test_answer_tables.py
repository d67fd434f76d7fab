"""Lists of records as Arrow tables: every such list class exports through the Arrow PyCapsule
interface, and its table (read by pyarrow, polars and DuckDB) holds what its Python objects
hold, field by field and row by row."""

import gc
import sys

import duckdb
import polars as pl
import pyarrow as pa
import pytest

import test_pickling
import tormo_api as t
from value_fields import made

# Lists of numbers, enumerations, codes, texts and bytes: not tables of records.
NOT_RECORDS = {
    "vector_of_unsigned_char",
    "vector_of_sequence_node_id",
    "vector_of_std_string",
    "vector_of_std_uint32_t",
    "vector_of_LiftingWarning",
    "vector_of_ForwardAnalysisInformation",
    "vector_of_BackwardAnalysisInformation",
    "vector_of_TaintWarning",
}

# Values that hold values of their own class (a type's fields, whose types have fields): a
# table has a fixed depth.
NESTING_THEMSELVES = {"vector_of_MaybeField", "vector_of_MaybeTypeDescription"}


def list_classes():
    return sorted(
        (cls for name, cls in vars(t).items() if isinstance(cls, type) and name.startswith("vector_of_")),
        key=lambda cls: cls.__name__,
    )


RECORD_LISTS = [cls for cls in list_classes() if cls.__name__ not in NOT_RECORDS | NESTING_THEMSELVES]


def samples_for(list_class):
    """The values of the pickling tests' table that the list class takes as elements."""
    samples = []
    for make in test_pickling.VALUES:
        value = make()
        try:
            list_class().append(value)
        except TypeError:
            continue
        samples.append(value)
    return samples


def rows_of(list_class):
    """Several rows: each sample (its optional fields set), then a default element (its
    optional fields absent) between them."""
    samples = samples_for(list_class)
    assert samples, f"no sample value for {list_class.__name__}"
    element = type(samples[0])
    rows = list(samples)
    try:
        rows.insert(1, element())
    except TypeError:  # an element without a default
        pass
    made_list = list_class()
    made_list.extend(rows)
    return made_list


def expected(value, arrow_type):
    """What a column of `arrow_type` holds for the Python value of a field."""
    cls = type(value)
    if cls.__name__.startswith("Optional"):
        return None if value.value is None else expected(value.value, arrow_type)
    if pa.types.is_struct(arrow_type):
        properties = {name for name, member in vars(cls).items() if isinstance(member, property)}
        assert {field.name for field in arrow_type} <= properties
        return {field.name: expected(getattr(value, field.name), field.type) for field in arrow_type}
    if pa.types.is_map(arrow_type):
        return [
            (expected(entry.key(), arrow_type.key_type), expected(entry.data(), arrow_type.item_type))
            for entry in value
        ]
    if pa.types.is_list(arrow_type):
        return [expected(item, arrow_type.value_type) for item in value]
    if pa.types.is_dictionary(arrow_type):
        # A number that its enumeration does not name is named by its digits.
        named = cls.values.get(int(value))
        return named.name if named is not None else str(int(value))
    if cls is t.Register:
        return value.name
    if cls is t.TaintWarning:
        return value.code
    if cls is t.vector_of_unsigned_char:
        return bytes(value)
    return value


def expected_rows(made_list):
    struct = pa.struct(list(pa.schema(made_list)))  # the schema alone, without its array
    return [expected(item, struct) for item in made_list]


def test_every_list_of_records_is_a_table():
    plain = {cls.__name__ for cls in list_classes() if not hasattr(cls, "__arrow_c_array__")}
    assert plain == NOT_RECORDS


@pytest.mark.parametrize("list_class", RECORD_LISTS, ids=lambda cls: cls.__name__)
def test_a_table_holds_what_the_objects_hold(list_class):
    made_list = rows_of(list_class)
    rows = expected_rows(made_list)
    assert len(rows) >= 2
    assert pa.table(made_list).to_pylist() == rows
    assert pa.record_batch(made_list).num_rows == len(rows)
    assert pl.DataFrame(made_list).equals(pl.from_arrow(pa.table(made_list)))
    assert pl.DataFrame(made_list).height == len(rows)
    empty = list_class()
    assert pa.table(empty).num_rows == 0
    assert pa.table(empty).schema == pa.table(made_list).schema
    assert pl.DataFrame(empty).height == 0


@pytest.mark.parametrize("name", sorted(NESTING_THEMSELVES))
def test_a_list_of_values_nesting_themselves_is_refused(name):
    with pytest.raises(TypeError, match="holds values of its own class: it has no table form"):
        pa.table(getattr(t, name)())


def test_polars_reads_the_values_themselves():
    accesses = t.vector_of_MemoryAccess()
    accesses.extend([test_pickling.with_virtual_address(t.MemoryAccess()), t.MemoryAccess()])
    frame = pl.DataFrame(accesses)
    assert frame["operation"].to_list() == ["unknown", "unknown"]
    assert frame["virtual_address"].to_list() == [
        {"offset": 0x10, "segment_index": 0, "segment_register": "fs"},
        None,
    ]


def test_columns_keep_their_types_and_say_where_they_came_from():
    schema = pa.schema(t.vector_of_MemoryAccess())
    assert [(field.name, field.type, field.nullable) for field in schema] == [
        ("row_id", pa.uint64(), False),
        ("transition", pa.uint64(), False),
        ("physical_address", pa.uint64(), False),
        (
            "virtual_address",
            pa.struct(
                [
                    pa.field("offset", pa.uint64(), False),
                    pa.field("segment_index", pa.uint16(), False),
                    pa.field("segment_register", pa.dictionary(pa.int32(), pa.string()), False),
                ]
            ),
            True,
        ),
        ("size", pa.uint64(), False),
        ("operation", pa.dictionary(pa.int32(), pa.string()), False),
    ]
    assert schema.metadata[b"tormo_api.list"] == b"vector_of_MemoryAccess"
    assert schema.metadata[b"tormo_api.class"] == b"MemoryAccess"
    assert schema.field("operation").metadata == {
        b"tormo_api.class": b"Operation",
        b"tormo_api.field": b"MemoryAccess.operation",
    }
    assert schema.field("virtual_address").metadata[b"tormo_api.class"] == b"OptionalVirtualAddress"
    strings = pa.schema(t.vector_of_String())
    assert (strings.field("data").type, strings.field("is_utf16").type) == (pa.string(), pa.bool_())


def test_a_dictionary_lists_every_name_of_its_enumeration():
    accesses = t.vector_of_MemoryAccess()
    accesses.append(t.MemoryAccess())
    column = pa.table(accesses).column("operation").chunk(0)
    assert column.dictionary.to_pylist() == ["unknown", "read", "write", "execute"]


def test_text_that_is_not_utf8_is_refused_as_its_property_refuses_it():
    strings = t.vector_of_String()
    strings.append(made(t.String, data="ok"))
    strings[0].data = "caf\u00e9"
    assert pa.table(strings).column("data").to_pylist() == ["caf\u00e9"]
    processes = t.vector_of_Process()
    processes.append(t.Process())
    # Only a server can hand over bytes that are not UTF-8; pickling takes them as bytes.
    state = processes.__getstate__()
    broken = [list(row) for row in state[0]]
    for row in broken:
        row[[i for i, item in enumerate(row) if isinstance(item, bytes)][0]] = b"\xff"
    processes.__setstate__(([tuple(row) for row in broken], None))
    with pytest.raises(UnicodeError):
        processes[0].name
    with pytest.raises(UnicodeError):
        pa.table(processes)


def test_the_array_outlives_its_list_and_owns_its_values():
    accesses = t.vector_of_MemoryAccess()
    accesses.extend([made(t.MemoryAccess) for _ in range(3)])
    schema, array = accesses.__arrow_c_array__()
    del accesses
    gc.collect()
    batch = pa.RecordBatch._import_from_c_capsule(schema, array)
    assert batch.num_rows == 3 and batch.column("row_id").to_pylist() == [0, 0, 0]
    # Released early, or never taken: both capsules go without a consumer.
    points = t.vector_of_execution_point()
    points.append(t.execution_point("run", 5, 3))
    unused = points.__arrow_c_array__()
    del points, unused
    gc.collect()


def test_a_table_is_a_copy_of_the_list_when_it_was_made():
    strings = t.vector_of_String()
    strings.extend([made(t.String, id=1), made(t.String, id=2)])
    table = pa.table(strings)
    strings[0].id = 99
    del strings[1]
    assert table.column("id").to_pylist() == [1, 2]


def test_duckdb_reads_a_list_in_sql():
    ranges = t.vector_of_FilterRange()
    ranges.extend([t.FilterRange(), t.FilterRange()])
    assert duckdb.sql("select count(*), sum(begin) from ranges").fetchall() == [(2, 0)]
    accesses = t.vector_of_MemoryAccess()
    accesses.extend([test_pickling.with_virtual_address(t.MemoryAccess()), t.MemoryAccess()])
    assert duckdb.sql("select operation::varchar, virtual_address.offset from accesses order by row_id").fetchall() == [
        ("unknown", 0x10),
        ("unknown", None),
    ]


def test_the_module_imports_no_table_library():
    code = "import sys, tormo_api; print(sorted(set(sys.modules) & {'pyarrow', 'numpy', 'pandas', 'polars', 'duckdb'}))"
    import subprocess

    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert done.stdout.strip() == "[]"
