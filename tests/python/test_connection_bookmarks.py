"""Bookmark methods against the stand-in: bookmarks shared by every client, and edits and
deletions under the server's edit lock, checked against the caller's view."""

import pytest

import tormo_api as t
from class_checks import assert_arguments_refused
from docstring_table import method_doc, shown

Status = t.BookmarkEditResultStatus

DOCSTRINGS = {
    "list_bookmarks": method_doc(
        (
            "list_bookmarks( (tormo_connection)self) -> vector_of_network::Bookmark",
            "List the existing bookmarks",
        )
    ),
    "add_bookmark": method_doc(
        (
            "add_bookmark( (tormo_connection)arg1, (int)arg2, (str)arg3) -> Bookmark",
            "Add a new bookmark\n\n"
            "@param transition_id Transition id of the new bookmark\n"
            "@param description Description of the new bookmark.",
        )
    ),
    "bookmark": method_doc(
        (
            "bookmark( (tormo_connection)arg1, (int)arg2) -> OptionalBookmark",
            "Fetch a bookmark from its id\n\n@param bookmark_id Unique id of the bookmark\n",
        )
    ),
    "edit_bookmark": method_doc(
        (
            "edit_bookmark( (tormo_connection)arg1, (int)arg2, (str)arg3, (str)arg4) -> BookmarkEditResultStatus",
            "Edit the description of an existing bookmark\n\n"
            "@param bookmark_id Unique id of the bookmark to edit\n"
            "@param description Current description of the bookmark"
            "@param new_description New description for the bookmark",
        )
    ),
    "delete_bookmark": method_doc(
        (
            "delete_bookmark( (tormo_connection)arg1, (int)arg2, (str)arg3) -> BookmarkEditResultStatus",
            "Removes the bookmark from the server\n\n"
            "@param bookmark_id Unique id of the bookmark to remove"
            "@param description Current description of the bookmark",
        )
    ),
}


@pytest.mark.parametrize("name, docstring", DOCSTRINGS.items(), ids=DOCSTRINGS.keys())
def test_docstring(name, docstring):
    assert shown(getattr(t.tormo_connection, name)) == docstring


def fields(bookmark):
    return bookmark.id, bookmark.transition_id, bookmark.description


def test_bookmarks_added_by_one_connection_are_seen_by_another(standin, connection):
    first = connection.add_bookmark(100, "start")
    second = connection.add_bookmark(2999, "end")
    assert [fields(b) for b in (first, second)] == [(1, 100, "start"), (2, 2999, "end")]
    other = t.tormo_connection(port=standin.port)
    assert [fields(b) for b in other.list_bookmarks()] == [(1, 100, "start"), (2, 2999, "end")]
    assert fields(other.bookmark(2).value) == (2, 2999, "end")
    assert other.bookmark(3).value is None
    other.disconnect()


def test_the_bookmark_methods_take_their_arguments_by_position_only(connection):
    assert_arguments_refused(lambda: connection.add_bookmark(transition_id=1, description="d"))
    assert_arguments_refused(lambda: connection.bookmark(bookmark_id=1))
    assert_arguments_refused(lambda: connection.edit_bookmark(1, "d", new_description="e"))
    assert_arguments_refused(lambda: connection.delete_bookmark(bookmark_id=1, description="d"))


def test_a_bookmark_past_the_recording_is_refused_by_the_server(connection):
    with pytest.raises(RuntimeError) as failure:
        connection.add_bookmark(3000, "too far")
    assert str(failure.value) == "Invalid transition id 3000"
    assert len(connection.list_bookmarks()) == 0


EDIT = lambda c, description: c.edit_bookmark(1, description, "new")  # noqa: E731
DELETE = lambda c, description: c.delete_bookmark(1, description)  # noqa: E731

# What an edit or a deletion of bookmark 1 ("old") gives, what it sent after taking the
# lock, and the bookmark afterwards (None: gone).
CHANGES = {
    "edit, current description": (EDIT, "old", Status.CouldEdit, ["Edit.editDescription"], "new"),
    "edit, out of date": (EDIT, "older", Status.OutOfDate, [], "old"),
    "delete, current description": (DELETE, "old", Status.CouldEdit, ["Edit.deleteBookmark"], None),
    "delete, out of date": (DELETE, "Old", Status.OutOfDate, [], "old"),
}


@pytest.mark.parametrize("change, description, status, sent, after", CHANGES.values(), ids=CHANGES.keys())
def test_a_change_goes_through_only_against_the_current_description(
    standin, connection, collaborator, change, description, status, sent, after
):
    connection.add_bookmark(10, "old")
    standin.requests()
    assert change(connection, description) == status
    assert standin.requests() == ["Bookmarks.edit", "Bookmarks.bookmark", *sent]
    current = connection.bookmark(1).value
    assert (current and current.description) == after
    # The lock went with the call: another client takes it, since the server served the
    # release before the read above, sent after it on the same connection.
    if after is not None:
        assert collaborator.command(cmd="lock", bookmark=1)["status"] == "ok"


@pytest.mark.parametrize("change", [EDIT, DELETE], ids=["edit", "delete"])
def test_a_bookmark_another_client_holds_is_already_locked_until_released(standin, connection, collaborator, change):
    connection.add_bookmark(10, "old")
    assert collaborator.command(cmd="lock", bookmark=1)["status"] == "ok"
    standin.requests()
    assert change(connection, "old") == Status.AlreadyLocked
    assert standin.requests() == ["Bookmarks.edit"]
    assert fields(connection.bookmark(1).value) == (1, 10, "old")
    collaborator.command(cmd="release")
    assert change(connection, "old") == Status.CouldEdit


@pytest.mark.parametrize("change", [EDIT, DELETE], ids=["edit", "delete"])
def test_a_bookmark_that_does_not_exist(standin, connection, change):
    standin.requests()
    assert change(connection, "old") == Status.DoesNotExist
    assert standin.requests() == ["Bookmarks.edit"]


@pytest.mark.parametrize("change", [EDIT, DELETE], ids=["edit", "delete"])
def test_a_bookmark_the_check_no_longer_finds_does_not_exist_and_nothing_is_sent(
    standin, connection, collaborator, change
):
    connection.add_bookmark(10, "old")
    assert standin.command(cmd="rule", action="empty", method="Bookmarks.bookmark", times=1)["ok"]
    standin.requests()
    assert change(connection, "old") == Status.DoesNotExist
    assert standin.requests() == ["Bookmarks.edit", "Bookmarks.bookmark"]
    assert fields(connection.bookmark(1).value) == (1, 10, "old")
    assert collaborator.command(cmd="lock", bookmark=1)["status"] == "ok"


@pytest.mark.parametrize(
    "method, change", [("Edit.editDescription", EDIT), ("Edit.deleteBookmark", DELETE)], ids=["edit", "delete"]
)
def test_a_failed_change_reaches_python_and_still_releases_the_lock(standin, connection, collaborator, method, change):
    connection.add_bookmark(10, "old")
    assert standin.command(cmd="rule", action="fail", method=method, message="refused")["ok"]
    with pytest.raises(RuntimeError) as failure:
        change(connection, "old")
    assert str(failure.value) == "refused"
    # One more call on this connection: the server has handled the release sent before it,
    # which another connection's request could otherwise overtake.
    connection.list_bookmarks()
    assert collaborator.command(cmd="lock", bookmark=1)["status"] == "ok"


CALLS = {
    "list_bookmarks": (lambda c: c.list_bookmarks(), "Attempt to get bookmarks on disconnected client"),
    "add_bookmark": (lambda c: c.add_bookmark(1, "d"), "Attempt to add bookmark on disconnected client"),
    "bookmark": (lambda c: c.bookmark(1), "Attempt to get a bookmark on disconnected client"),
    "edit_bookmark": (lambda c: c.edit_bookmark(1, "d", "e"), "Attempt to edit bookmark on disconnected client"),
    "delete_bookmark": (lambda c: c.delete_bookmark(1, "d"), "Attempt to edit bookmark on disconnected client"),
}


def test_a_server_without_bookmarks_fails_each_call(standin):
    assert standin.command(cmd="null", feature="bookmarks", on=True)["ok"]
    connection = t.tormo_connection(port=standin.port)
    for call, _ in CALLS.values():
        with pytest.raises(RuntimeError) as failure:
            call(connection)
        assert str(failure.value) == "Bookmark feature disabled"
    connection.disconnect()


def test_after_disconnect_nothing_is_sent(standin, connection):
    connection.disconnect()
    standin.requests()
    for call, message in CALLS.values():
        with pytest.raises(RuntimeError) as failure:
            call(connection)
        assert str(failure.value) == message
    assert standin.requests() == []


def test_bookmark_values_their_list_and_optional():
    bookmark = t.Bookmark()
    assert fields(bookmark) == (0, 0, "")
    with pytest.raises(AttributeError):
        bookmark.id = 5
    bookmark.transition_id, bookmark.description = 7, "seven"
    bookmarks = getattr(t, "vector_of_network::Bookmark")()
    bookmarks.append(bookmark)
    # One bookmark, whatever its description: only the id counts.
    assert t.Bookmark() in bookmarks
    optional = t.OptionalBookmark()
    assert optional.value is None
    optional.value = bookmark
    optional.value.description = "changed"
    assert optional.value.description == "changed"
