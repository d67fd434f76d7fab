"""OssiContext: the OS view of one context, its thread and that thread's process."""

from standin import recording

FILE, NAME = "ossi.capnp", "OssiContext"


def serve(connection, context):
    def current_thread(call):
        thread = recording.thread_at(context)
        builder = call.results.init("thread")
        builder.tid, builder.pid = thread["tid"], thread["pid"]

    def owner_process(call):
        process = recording.process_at(context)
        builder = call.results.init("process")
        builder.name, builder.pid, builder.ppid, builder.asid = process.name, process.pid, process.ppid, process.asid

    return connection.typed(FILE, NAME, {"currentThread": current_thread, "ownerProcessOfCurrentThread": owner_process})
