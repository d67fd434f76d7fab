"""The bytes between a client and pycapnp, carried by the stand-in so that it can send a
failure text that pycapnp cannot: pycapnp sends a failure's text as a C string of UTF-8, cut
at a zero byte, and fails on the bytes that are not UTF-8 (held in a str as lone surrogates,
the stand-in's convention). Such a text goes out in a printable form of the same length,
which the relay puts back as the message passes: the RPC message keeps its layout.

pycapnp serves one end of a socket pair; the relay copies the client's bytes to it as they
come, and its answers back to the client one whole message at a time."""

import asyncio
import socket

import capnp

CHUNK = 1 << 16


def wire_bytes(text):
    return text.encode("utf-8", "surrogateescape")


def sendable(text):
    """The text that pycapnp can send in place of `text`: the same number of bytes, each byte
    that is not printable ASCII made a question mark."""
    return "".join(chr(b) if 0x20 <= b < 0x7F else "?" for b in wire_bytes(text))


class Relay:
    def __init__(self, reader, writer):
        self._client_reader = reader
        self._client_writer = writer
        self._replacements = []
        self._closed = False

    async def start(self):
        """Opens pycapnp's end of the pair and starts copying; gives pycapnp's stream."""
        mine, theirs = socket.socketpair()
        self._reader, self._writer = await asyncio.open_connection(sock=mine)
        stream = await capnp.AsyncIoStream.create_connection(sock=theirs)
        self._stream = stream
        self._tasks = [asyncio.ensure_future(self._to_server()), asyncio.ensure_future(self._to_client())]
        return stream

    def replace(self, text):
        """Gives the text to send in place of `text`; the next message that holds it carries
        `text` instead."""
        stand_in = sendable(text)
        if wire_bytes(stand_in) != wire_bytes(text):
            self._replacements.append((wire_bytes(stand_in), wire_bytes(text)))
        return stand_in

    def close(self):
        if self._closed:
            return
        self._closed = True
        for writer in (self._client_writer, self._writer):
            writer.close()
        # pycapnp learns of it at once, as it would from the client's own socket: what the
        # client held is released before a request that another client sends after it.
        self._stream.close()

    async def _to_server(self):
        try:
            while chunk := await self._client_reader.read(CHUNK):
                self._writer.write(chunk)
                await self._writer.drain()
        except (ConnectionError, OSError):
            pass
        finally:
            self.close()

    async def _to_client(self):
        try:
            while True:
                message = await self._message()
                for entry in list(self._replacements):
                    stand_in, text = entry
                    if stand_in in message:
                        message = message.replace(stand_in, text, 1)
                        self._replacements.remove(entry)
                self._client_writer.write(message)
                await self._client_writer.drain()
        except (asyncio.IncompleteReadError, ConnectionError, OSError):
            pass
        finally:
            self.close()

    async def _message(self):
        """One whole message in the stream framing: the segment count less one, each segment's
        size in words, padding to a word, then the segments."""
        head = await self._reader.readexactly(4)
        count = int.from_bytes(head, "little") + 1
        sizes = await self._reader.readexactly(4 * count + (4 if count % 2 == 0 else 0))
        words = sum(int.from_bytes(sizes[4 * i:4 * i + 4], "little") for i in range(count))
        return head + sizes + await self._reader.readexactly(8 * words)
