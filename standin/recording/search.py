"""The search of a byte pattern through the data page. A write that touches a known match
deletes it; a match that a write leaves overlapping the written bytes is new; a read that
touches a match reports an access, or a first access when the search did not know it (it
was there before the searched range, or the search did not see it written). Each advance
of a search covers SEARCH_STEP transitions."""

from standin.recording.layout import ACCESS_SIZE, DATA_BASE, PAGE_SIZE, TRANSITION_COUNT, data_slot_address
from standin.recording.memory import read_physical, written_value

SEARCH_STEP = 700
DATA_PHYSICAL = 0x200000


def _matches_touching(page, pattern, lo, hi):
    """Start offsets in the page of the pattern's occurrences that overlap [lo, hi)."""
    found = []
    for start in range(max(0, lo - len(pattern) + 1), min(hi, len(page) - len(pattern) + 1)):
        if page[start : start + len(pattern)] == pattern:
            found.append(start)
    return found


def search_events(pattern, begin=0, end=TRANSITION_COUNT):
    """The events of a search, in order: dicts with `kind` (new, first_access, access,
    deletion), `match_id`, `transition_id`, `virtual_address`, and `start_address` (new,
    first access) or `offset` and `size` (access)."""
    events = []
    end = min(end, TRANSITION_COUNT)
    if not pattern or begin >= end:
        return events
    page = bytearray(read_physical(DATA_PHYSICAL, PAGE_SIZE, begin))
    known = {}  # page offset -> match id
    ids = iter(range(1, 1 << 62))

    def event(kind, start, t, **more):
        events.append(
            dict(kind=kind, match_id=known[start], transition_id=t, virtual_address=DATA_BASE + start, **more)
        )

    for t in range(begin, end):
        at = data_slot_address(t) - DATA_BASE
        if t % 2 == 0:
            for start in _matches_touching(page, pattern, at, at + ACCESS_SIZE):
                if start in known:
                    event("deletion", start, t)
                    del known[start]
            page[at : at + ACCESS_SIZE] = written_value(t).to_bytes(ACCESS_SIZE, "little")
            for start in _matches_touching(page, pattern, at, at + ACCESS_SIZE):
                known[start] = next(ids)
                event("new", start, t, start_address=DATA_PHYSICAL + start)
        else:
            for start in _matches_touching(page, pattern, at, at + ACCESS_SIZE):
                lo, hi = max(start, at), min(start + len(pattern), at + ACCESS_SIZE)
                if start in known:
                    event("access", start, t, offset=lo - start, size=hi - lo)
                else:
                    known[start] = next(ids)
                    event("first_access", start, t, start_address=DATA_PHYSICAL + start)
    return events
