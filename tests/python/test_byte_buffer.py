"""A byte list's buffer: memoryview, numpy.frombuffer and bytes read the bytes where the list
holds them. While a view exists, the list keeps its size, as a bytearray does; a view keeps
its list alive. A list held by another object (a page's bytes) gives a read-only copy, which
nothing its owner does can take from the view."""

import gc

import numpy
import pytest

import tormo_api as t
from standin import recording as rec

PyBUF_WRITABLE = 0x0001


def byte_list(data):
    made = t.vector_of_unsigned_char()
    made.extend(data)
    return made


def page_with(data):
    page = t.memory_page_chunk()
    page.bytes.extend(data)
    return page


VIEWS = {
    "memoryview": memoryview,
    "numpy.frombuffer": lambda data: numpy.frombuffer(data, dtype=numpy.uint8),
}


@pytest.mark.parametrize("make_view", VIEWS.values(), ids=VIEWS.keys())
def test_a_view_shares_the_lists_bytes_both_ways(make_view):
    data = byte_list(b"abcdef")
    view = make_view(data)
    assert bytes(view) == b"abcdef"
    data[0] = ord("x")
    data[1:3] = b"yz"  # the same size: allowed while the view exists
    view[5] = ord("!")
    assert bytes(view) == b"xyzde!"
    assert bytes(data) == b"xyzde!"


def test_a_view_has_the_shape_of_a_bytearrays():
    view = memoryview(byte_list(b"\x01\x02\x03\x04\x05\x06\x07\x08"))
    assert (view.format, view.itemsize, view.nbytes, view.readonly) == ("B", 1, 8, False)
    assert view.tolist() == memoryview(bytearray(b"\x01\x02\x03\x04\x05\x06\x07\x08")).tolist()
    as_words = numpy.frombuffer(view.obj, dtype="<u4")
    assert as_words.tolist() == [0x04030201, 0x08070605]


def test_an_empty_list_gives_an_empty_view():
    empty = t.vector_of_unsigned_char()
    assert bytes(empty) == b""
    assert memoryview(empty).nbytes == 0
    assert numpy.frombuffer(empty, dtype=numpy.uint8).size == 0


# Every change of a list's size, each of which would move or free the bytes under a view.
RESIZES = {
    "append": lambda data: data.append(1),
    "extend": lambda data: data.extend([1, 2]),
    "extend by nothing": lambda data: data.extend([]),
    "delete an item": lambda data: data.__delitem__(0),
    "delete a slice": lambda data: data.__delitem__(slice(1, 3)),
    "assign a longer slice": lambda data: data.__setitem__(slice(0, 1), b"xy"),
    "assign a shorter slice": lambda data: data.__setitem__(slice(0, 2), b"x"),
    "restore a pickled state": lambda data: data.__setstate__(byte_list(b"other").__getstate__()),
}


@pytest.mark.parametrize("make_view", VIEWS.values(), ids=VIEWS.keys())
@pytest.mark.parametrize("resize", RESIZES.values(), ids=RESIZES.keys())
def test_a_list_keeps_its_size_while_a_view_exists(resize, make_view):
    data = byte_list(b"abcdef")
    view = make_view(data)
    second = memoryview(data)
    with pytest.raises(BufferError, match="Existing exports of data: object cannot be re-sized"):
        resize(data)
    assert bytes(data) == b"abcdef"
    second.release()
    with pytest.raises(BufferError):
        resize(data)  # one view still exists
    del view
    resize(data)  # the last view is gone


def test_a_view_outlives_its_list():
    data = byte_list(b"abc" * 1000)
    view, array = memoryview(data), numpy.frombuffer(data, dtype=numpy.uint8)
    del data
    gc.collect()
    assert view.tobytes() == b"abc" * 1000
    assert array.tobytes() == b"abc" * 1000


# What an owner may do to a byte list it holds while a view of that list exists.
OWNER_CHANGES = {
    "the field assigned": lambda page: setattr(page, "bytes", byte_list(b"x" * 5000)),
    "the list grown through the owner": lambda page: page.bytes.extend(b"x" * 5000),
    "the list emptied through the owner": lambda page: page.bytes.__delitem__(slice(None)),
    "the owner's state restored": lambda page: page.__setstate__(page_with(b"y" * 5000).__getstate__()),
}


@pytest.mark.parametrize("change", OWNER_CHANGES.values(), ids=OWNER_CHANGES.keys())
def test_a_list_held_by_another_object_gives_a_copy(change):
    page = page_with(b"page")
    view = memoryview(page.bytes)
    array = numpy.frombuffer(page.bytes, dtype=numpy.uint8)
    assert view.readonly and not array.flags.writeable
    change(page)
    assert view.tobytes() == b"page"
    assert array.tobytes() == b"page"


def test_the_copy_outlives_the_owner_and_its_own_owner():
    pages = t.vector_of_memory_page_chunk()
    pages.append(page_with(b"first"))
    view = memoryview(pages[0].bytes)
    del pages[0]
    del pages
    gc.collect()
    assert view.tobytes() == b"first"


def test_buffer_method_gives_a_memoryview_and_refuses_a_writable_copy():
    data = byte_list(b"abc")
    assert data.__buffer__(PyBUF_WRITABLE).tobytes() == b"abc"
    with pytest.raises(BufferError):
        page_with(b"abc").bytes.__buffer__(PyBUF_WRITABLE)
    assert page_with(b"abc").bytes.__buffer__(0).tobytes() == b"abc"


def test_a_memory_read_is_read_as_numpy_without_to_bytearray(connection):
    read = connection.replay_read_virtual_buffer(5, t.VirtualAddress(rec.DATA_BASE + 0x800), 12)
    assert numpy.frombuffer(read, dtype=numpy.uint8).tobytes() == b"Hello, world"
    assert bytes(read) == bytes(read.to_bytearray)
