"""What Bookmarks and MemoryWatchers share: items kept by id for every connection, each
edited under a lock, with subscribers told of every change. A module gives the name of its
items ("bookmark", "watcher"), how an item fills its wire struct, and its own edits."""

from standin.interfaces.subscribers import EditLocks, Subscribers


class Collection:
    def __init__(self, item):
        self.item = item
        self.items = {}  # id -> the item, in the order they were added
        self.next_id = 1
        self.locks = EditLocks()
        self.subscribers = Subscribers()

    def subscriber_counts(self):
        return len(self.subscribers)

    def add(self, value):
        item_id = self.next_id
        self.next_id += 1
        self.items[item_id] = value
        return item_id

    def told_id(self, method, item_id):
        """Tells every subscriber `method` with the item's id."""
        return self.subscribers.notify(method, lambda request: setattr(request, "id", item_id))


def serve(connection, file_name, name, collection, fill, edits):
    """The capability: `fill(builder, id)` fills an item's struct; `edits(id)` gives the
    handlers of an Edit other than the deletion."""
    item = collection.item
    plural = item + "s"

    def added(call, value):
        """Stores an item and answers it once every subscriber heard of it."""
        item_id = collection.add(value)
        fill(call.results.init(item), item_id)
        return collection.subscribers.notify(f"{item}Added", lambda request: fill(request.init(item), item_id))

    def get(call):
        if call.params.id in collection.items:
            fill(call.results.init(item), call.params.id)

    def listed(call):
        for builder, item_id in zip(call.results.init(plural, len(collection.items)), collection.items):
            fill(builder, item_id)

    def count(call):
        call.results.count = len(collection.items)

    def edit(call):
        item_id = call.params.id
        result = call.results.init("editResult")
        if item_id not in collection.items:
            result.init("err").doesNotExist = None
        elif collection.locks.held(item_id):
            result.init("err").alreadyLocked = None
        else:
            handlers = {**edits(item_id), f"delete{item.capitalize()}": deletion(item_id)}
            result.ok = collection.locks.take(
                connection,
                file_name,
                f"{name}.Edit",
                item_id,
                handlers,
                lambda: collection.subscribers.notify_later(
                    f"{item}LockReleased", lambda request: setattr(request, "id", item_id)
                ),
            )

    def deletion(item_id):
        def delete(call):
            if collection.items.pop(item_id, None) is None:
                return already_deleted(call)
            call.results.init("result").ok = None
            return collection.told_id(f"{item}Deleted", item_id)

        return delete

    def subscribe(call):
        call.results.subscription = collection.subscribers.subscription(
            connection, file_name, f"{name}.Subscription", call.params.subscriber
        )

    handlers = {item: get, plural: listed, "count": count, "edit": edit, "subscribe": subscribe}
    return handlers, added


def already_deleted(call):
    """The answer of an edit whose item is gone."""
    call.results.init("result").alreadyDeleted = None
