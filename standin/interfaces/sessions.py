"""Sessions: names under which clients meet. A subscriber of a name is told of every
transition and address published to it, before the publication is answered; a session
exists while it has subscribers."""

from standin.interfaces.subscribers import Subscribers

FILE, NAME = "session.capnp", "Sessions"


class State:
    def __init__(self):
        self.sessions = {}  # name -> Subscribers, in the order the sessions appeared

    def subscribers(self, name):
        return self.sessions.setdefault(name, Subscribers())

    def subscriber_counts(self):
        return dict(self.listed())

    def listed(self):
        return [(name, len(subs)) for name, subs in self.sessions.items() if len(subs)]


def serve(connection):
    state = connection.control.shared.setdefault(NAME, State())

    def subscribe(call):
        call.results.subscription = state.subscribers(call.params.session_name).subscription(
            connection, FILE, "Sessions.Subscription", call.params.subscriber
        )

    async def publish(call, method, fill):
        subscribers = state.sessions.get(call.params.session_name)
        told = await subscribers.notify(method, fill) if subscribers is not None else 0
        call.results.wasNotified = told > 0

    def publish_transition(call):
        transition = call.params.transition
        return publish(call, "onPublishTransition", lambda r: setattr(r, "transition", transition))

    def publish_address(call):
        params = call.params
        address, size, name = params.address.as_builder(), params.size, params.addressName

        def fill(request):
            request.address, request.size, request.addressName = address, size, name

        return publish(call, "onPublishAddress", fill)

    def list_sessions(call):
        listed = state.listed()
        for builder, (name, count) in zip(call.results.init("sessions", len(listed)), listed):
            builder.name, builder.subscriberCount = name, count

    def ping_session(call):
        subscribers = state.sessions.get(call.params.session_name)
        call.results.subscriberCount = len(subscribers) if subscribers is not None else 0

    return connection.typed(
        FILE,
        NAME,
        {
            "subscribe": subscribe,
            "publishTransition": publish_transition,
            "publishAddress": publish_address,
            "listSessions": list_sessions,
            "pingSession": ping_session,
        },
    )
