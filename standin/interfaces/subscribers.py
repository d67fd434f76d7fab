"""What the collaboration interfaces share: subscribers told of every change, and edit locks
held as long as a client holds their capability. Both live in the control's shared state,
so every connection sees them, and both follow the life of the capabilities handed out: a
released capability (or a closed connection) ends a subscription or frees a lock."""

import asyncio
import itertools
import weakref

import capnp


class Subscribers:
    """The subscribers of one source of notifications."""

    def __init__(self):
        self._clients = {}
        self._keys = itertools.count(1)

    def __len__(self):
        return len(self._clients)

    def subscription(self, connection, file_name, name, client):
        """Registers `client` and gives the Subscription capability that keeps it registered."""
        key = next(self._keys)
        self._clients[key] = client
        handle = connection.typed(file_name, name)
        weakref.finalize(handle, self._clients.pop, key, None)
        return handle

    async def notify(self, method, fill):
        """Calls `method` on every subscriber in turn, each answer awaited, so that a change
        is answered only once every subscriber heard of it. A subscriber whose call fails
        misses that one notification; one whose connection is gone leaves. Gives how many
        subscribers acknowledged."""
        acknowledged = 0
        for key, client in list(self._clients.items()):
            request = getattr(client, f"{method}_request")()
            fill(request)
            try:
                await request.send()
                acknowledged += 1
            except capnp.KjException as e:
                if e.type == "DISCONNECTED":
                    self._clients.pop(key, None)
        return acknowledged

    def notify_later(self, method, fill):
        """The same, from where nothing can be awaited (a capability being released)."""
        task = asyncio.get_running_loop().create_task(self.notify(method, fill))
        _pending.add(task)
        task.add_done_callback(_pending.discard)


# Notifications under way that nobody awaits: kept until they end.
_pending = set()


class EditLocks:
    """Which items are being edited. A lock lasts as long as its Edit capability."""

    def __init__(self):
        self._held = set()

    def held(self, item):
        return item in self._held

    def take(self, connection, file_name, name, item, handlers, on_release):
        """Locks `item` and gives the Edit capability that holds the lock; `on_release` runs
        once it is released."""
        self._held.add(item)
        edit = connection.typed(file_name, name, handlers)

        def release():
            self._held.discard(item)
            on_release()

        weakref.finalize(edit, release)
        return edit
