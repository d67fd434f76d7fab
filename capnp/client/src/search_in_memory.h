#pragma once
// The search of a byte pattern through the memory of the whole trace. The server reports
// what happens to the matches through the caller's OnEvent, served on the caller's thread
// while Query::advance waits.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "extracted/address.h"

namespace tormo::network::search_in_memory {

namespace event {

// A match is written.
struct New {
    std::uint64_t match_id = 0;
    std::uint64_t transition_id = 0;
    std::uint64_t start_address = 0;
    std::optional<extracted::VirtualAddress> virtual_address;
};

// A match that the search did not know is read.
struct FirstAccess {
    std::uint64_t match_id = 0;
    std::uint64_t transition_id = 0;
    std::uint64_t start_address = 0;
    std::optional<extracted::VirtualAddress> virtual_address;
};

// A known match is read.
struct Access {
    std::uint64_t match_id = 0;
    std::uint64_t transition_id = 0;
    std::uint64_t access_offset = 0;
    std::uint64_t access_size = 0;
    std::optional<extracted::VirtualAddress> virtual_address;
};

// A known match is overwritten.
struct Del {
    std::uint64_t match_id = 0;
    std::uint64_t transition_id = 0;
    std::optional<extracted::VirtualAddress> virtual_address;
};

// Which of the four an event is.
enum class Kind : std::uint8_t { new_match = 0, first_access = 1, access = 2, deletion = 3 };

// Any of the four in one form, as a row of a table of a search's events: the fields that its
// kind lacks are empty.
struct Any {
    Kind kind = Kind::new_match;
    std::uint64_t match_id = 0;
    std::uint64_t transition_id = 0;
    std::optional<std::uint64_t> start_address;  // new and first access
    std::optional<std::uint64_t> access_offset;  // access
    std::optional<std::uint64_t> access_size;    // access
    std::optional<extracted::VirtualAddress> virtual_address;

    friend bool operator==(const Any&, const Any&) = default;
};

Any any_of(const New& event);
Any any_of(const FirstAccess& event);
Any any_of(const Access& event);
Any any_of(const Del& event);

}  // namespace event

// The caller's receiver of a search's events. Its operations run inside the RPC library's
// event dispatch, nested in Query::advance: they must not wait on the connection. What one
// throws fails that one call of the server, which decides what follows; it never reaches
// the caller of advance, so a caller that needs to know records it here.
class OnEvent {
public:
    virtual ~OnEvent() {}
    virtual void on_new(const event::New& event) = 0;
    virtual void on_first_access(const event::FirstAccess& event) = 0;
    virtual void on_access(const event::Access& event) = 0;
    virtual void on_del(const event::Del& event) = 0;
};

namespace impl {
class SearchView;
class Query;
}  // namespace impl

// One running search; it owns the caller's OnEvent, which lives as long as the server
// still holds a reference to it.
class Query {
public:
    explicit Query(std::unique_ptr<impl::Query> body);
    Query(Query&& other) noexcept;
    Query& operator=(Query&& other) noexcept;
    ~Query();

    // Runs the search for about `milliseconds`; the events of that stretch reach the OnEvent
    // before it returns. True when the search is over. A lost connection throws
    // ConnectionError, any other failure std::runtime_error with the server's message.
    bool advance(std::uint64_t milliseconds);
    // The transition that the search has reached; failures as for advance.
    std::uint64_t progress() const;

private:
    std::unique_ptr<impl::Query> impl_;
};

// Neither operation waits: a failure shows at the first advance or progress of a query.
class SearchView {
public:
    explicit SearchView(std::unique_ptr<impl::SearchView> body);
    SearchView(SearchView&& other) noexcept;
    SearchView& operator=(SearchView&& other) noexcept;
    ~SearchView();

    // Later searches cover the transitions from begin up to end, end excluded (not checked).
    SearchView& filterByTransition(std::uint64_t begin, std::uint64_t end);
    // Starts the search of the pattern's bytes. A pattern of 2^29 bytes or more is refused
    // by the RPC library before anything is sent.
    Query query(std::string_view pattern, std::unique_ptr<OnEvent> on_event);

private:
    std::unique_ptr<impl::SearchView> impl_;
};

}  // namespace tormo::network::search_in_memory
