"""How native failures reach Python, with the module's translator installed."""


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
