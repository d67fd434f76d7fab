"""Ossi.Binary: one binary of the recording, its symbols page by page and its types."""

from standin import recording
from standin.interfaces import type_registry

FILE, NAME = "ossi.capnp", "Ossi.Binary"

# The largest page the stand-in answers, whatever the fetch count asks.
MAX_PAGE = 1 << 16


def serve(connection, path):
    def page(symbols, params, hint=None):
        fetch = min(params.fetchCount, MAX_PAGE)
        return recording.symbols_page(symbols, hint, getattr(params, "caseSensitive", False), params.resumeIndex, fetch)

    def fill(call, symbols, with_prototype):
        listed = call.results.init("symbols", len(symbols))
        for builder, symbol in zip(listed, symbols):
            builder.sourceName, builder.rva, builder.name = symbol.source_name, symbol.rva, symbol.name
            if with_prototype:
                builder.prototype = symbol.prototype

    def path_of(call):
        call.results.path = path

    def function_symbols(call):
        fill(call, page(recording.SYMBOLS[path], call.params, call.params.hint), True)

    def all_function_symbols(call):
        fill(call, page(recording.SYMBOLS[path], call.params), True)

    def data_symbols(call):
        fill(call, page(recording.DATA_SYMBOLS[path], call.params, call.params.hint), False)

    def all_data_symbols(call):
        fill(call, page(recording.DATA_SYMBOLS[path], call.params), False)

    def types(call):
        call.results.result = type_registry.serve(connection, path)

    return connection.typed(
        FILE,
        NAME,
        {
            "path": path_of,
            "functionSymbols": function_symbols,
            "allFunctionSymbols": all_function_symbols,
            "dataSymbols": data_symbols,
            "allDataSymbols": all_data_symbols,
            "typeRegistry": types,
        },
    )
