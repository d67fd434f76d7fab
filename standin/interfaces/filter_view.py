"""View: the recording filtered by process and by ring (`recording.filter_ranges`). A view is
its hidden processes and its ring; each filtering answers a new view, and the view that
receives the call is unchanged. Process entries are numbered from 1 in `recording.PROCESSES`
order; an entry whose id names no process is ignored."""

from standin import recording
from standin.interfaces import filter_query

FILE, NAME = "filter.capnp", "View"

SHOWN, HIDDEN = 0, 1


def serve(connection, hidden=frozenset(), ring=recording.Ring.all):
    def filter_by_process(call):
        now_hidden = set(hidden)
        for entry in call.params.processes.entries:
            index = entry.id - 1
            if 0 <= index < len(recording.PROCESSES):
                (now_hidden.add if entry.policy.raw == HIDDEN else now_hidden.discard)(index)
        call.results.filteredView = serve(connection, frozenset(now_hidden), ring)

    def filter_by_ring(call):
        call.results.filteredView = serve(connection, hidden, call.params.ring.raw)

    def query(call):
        call.results.query = filter_query.serve(connection, hidden, ring)

    return connection.typed(
        FILE,
        NAME,
        {
            "filterByProcess": filter_by_process,
            "filterByRing": filter_by_ring,
            "query": query,
            **policy_handlers(hidden, ring),
        },
    )


def policy_handlers(hidden, ring):
    """processPolicies and ringPolicy, which a view and its queries answer alike."""

    def process_policies(call):
        fill_policies(call.results.init("processPolicies"), hidden)

    def ring_policy(call):
        call.results.ringPolicy = int(ring)

    return {"processPolicies": process_policies, "ringPolicy": ring_policy}


def fill_policies(builder, hidden):
    entries = builder.init("entries", len(recording.PROCESSES))
    for index, (entry, process) in enumerate(zip(entries, recording.PROCESSES)):
        entry.id = index + 1
        described = entry.init("process")
        described.name, described.pid, described.ppid, described.asid = (
            process.name,
            process.pid,
            process.ppid,
            process.asid,
        )
        entry.policy = HIDDEN if index in hidden else SHOWN
