"""How native failures reach Python, with the module's translator installed."""

import pytest


def test_native_failures_become_python_errors(child_python):
    out = child_python(
        """
        import tormo_api_fixtures as fixtures
        fixtures.install_exception_translator()
        for kind in ("runtime_error", "derived_runtime_error", "out_of_range", "logic_error", "bad_alloc", "other"):
            try:
                fixtures.raise_native(kind, "Attempt to call service on disconnected client")
            except Exception as error:
                print(f"{type(error).__name__}|{error}")
        """
    )
    assert out.splitlines() == [
        "RuntimeError|Attempt to call service on disconnected client",
        "RuntimeError|Attempt to call service on disconnected client",
        "IndexError|Attempt to call service on disconnected client",
        "RuntimeError|Attempt to call service on disconnected client",
        "MemoryError|",
        "RuntimeError|unidentifiable C++ exception",
    ]


@pytest.mark.parametrize(
    "kind, message, text",
    [
        ("rpc_failure", b"before\0after", "before\0after"),
        ("connection_error", b"before\0after", "before\0after"),
        ("rpc_failure", b"caf\xc3\xa9 \xff\xfe", "caf\xe9 \udcff\udcfe"),
        # The program's own texts, C strings, are decoded the same way.
        ("runtime_error", b"caf\xc3\xa9 \xff\xfe", "caf\xe9 \udcff\udcfe"),
    ],
    ids=["zero byte", "zero byte of a lost connection", "not UTF-8", "not UTF-8 in a C string"],
)
def test_a_failure_text_reaches_python_whole(child_python, kind, message, text):
    out = child_python(
        f"""
        import tormo_api_fixtures as fixtures
        fixtures.install_exception_translator()
        try:
            fixtures.raise_native({kind!r}, {message!r})
        except RuntimeError as error:
            print(ascii(str(error)))
        """
    )
    assert out.strip() == ascii(text)
