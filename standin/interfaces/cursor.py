"""A position in a list that a capability gives out page by page."""


class Cursor:
    def __init__(self, items, position=0):
        self.items = items
        self.position = position

    def take(self, limit):
        """The next `limit` items at most; the position moves past them."""
        page = self.items[self.position : self.position + limit]
        self.position += len(page)
        return page

    def at_end(self):
        return self.position >= len(self.items)
