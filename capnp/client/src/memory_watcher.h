#pragma once
// Memory watchers: named, described and typed ranges of memory that the server keeps for its
// clients. MemoryWatcher adds, reads, lists and counts them and opens one for editing under
// the server's lock; the structured parameters are filled through request builders; the
// notifications of changes reach MemoryWatcherCallbacks on the notification thread.
//
// Every request is waited for directly on the thread that owns the connection: an RPC
// failure reaches the caller as the RPC library's exception. Once the connection closes,
// these objects hold no capability and their operations throw the accessor's not-connected
// text; answers handed back whole must not outlive the connection.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "memory_watcher.capnp.h"

#include "capnp/client/src/edit_status.h"

namespace tormo::network::watcher {

using Wire = gen::watcher::MemoryWatchers;

namespace impl {
class MemoryWatcher;
class MemoryWatcherEdit;
template <class Params, class Results>
class PendingRequest;
}  // namespace impl

// One started, unsent request: the caller fills its parameters through params(), then hands
// the builder to the operation that sends it.
template <class Params, class Results>
class RequestBuilder {
public:
    explicit RequestBuilder(std::unique_ptr<impl::PendingRequest<Params, Results>> pending);
    RequestBuilder(RequestBuilder&& other) noexcept;
    RequestBuilder& operator=(RequestBuilder&& other) noexcept;
    ~RequestBuilder();

    // Throws once the builder is spent or its connection closed.
    typename Params::Builder params();

    // The request, for the operation that sends it; the builder is spent afterwards.
    capnp::Request<Params, Results> take();

private:
    std::unique_ptr<impl::PendingRequest<Params, Results>> pending_;
};

// `data`: name, description, memory range and type.
using AddWatcherBuilder = RequestBuilder<Wire::AddParams, Wire::AddResults>;
using EditAllBuilder = RequestBuilder<Wire::Edit::EditAllDataParams, Wire::Edit::EditAllDataResults>;
using EditMemoryRangeBuilder = RequestBuilder<Wire::Edit::EditMemoryRangeParams, Wire::Edit::EditMemoryRangeResults>;
using EditTypeBuilder = RequestBuilder<Wire::Edit::EditTypeParams, Wire::Edit::EditTypeResults>;

// Holds the server's edit lock on one watcher while it lives; destroying it releases the
// lock at once when its connection is open. The edits never report a watcher deleted
// meanwhile.
class MemoryWatcherEdit {
public:
    explicit MemoryWatcherEdit(std::unique_ptr<impl::MemoryWatcherEdit> body);
    MemoryWatcherEdit(MemoryWatcherEdit&& other) noexcept;
    // The lock held before is dropped; the server hears of it at the next turn of the loop.
    MemoryWatcherEdit& operator=(MemoryWatcherEdit&& other) noexcept;
    ~MemoryWatcherEdit();

    void edit_name(std::string_view name);
    void edit_description(std::string_view description);
    EditAllBuilder get_edit_watcher_builder() const;
    EditMemoryRangeBuilder get_edit_memory_range_builder() const;
    EditTypeBuilder get_edit_type_builder() const;
    void edit_all(EditAllBuilder builder);
    void edit_memory_range(EditMemoryRangeBuilder builder);
    void edit_type(EditTypeBuilder builder);
    // Deletes the watcher; the lock lasts until the handle goes.
    void delete_watcher() &&;

private:
    std::unique_ptr<impl::MemoryWatcherEdit> impl_;
};

struct MemoryWatcherEditResult {
    // Engaged exactly when status is edit_status::granted.
    std::optional<MemoryWatcherEdit> watcher_edit;
    std::int32_t status = edit_status::already_locked;
};

class MemoryWatcher {
public:
    explicit MemoryWatcher(std::unique_ptr<impl::MemoryWatcher> body);
    MemoryWatcher(MemoryWatcher&& other) noexcept;
    MemoryWatcher& operator=(MemoryWatcher&& other) noexcept;
    ~MemoryWatcher();

    AddWatcherBuilder get_add_watcher_builder();
    // The stored watcher, with the id that the server gave it.
    capnp::Response<Wire::AddResults> add_watcher(AddWatcherBuilder builder);
    // Without `watcher` when no watcher has that id.
    capnp::Response<Wire::WatcherResults> watcher(std::uint64_t id);
    capnp::Response<Wire::WatchersResults> watchers();
    std::uint64_t count();
    MemoryWatcherEditResult edit(std::uint64_t id);

private:
    std::unique_ptr<impl::MemoryWatcher> impl_;
};

// The notifications of changes, one member per method of MemoryWatchers.Subscriber, called on
// the notification thread. Readers point into the incoming message: valid during the call
// only. A member left empty makes its notifications fail on the server's side.
struct MemoryWatcherCallbacks {
    std::function<void(Wire::MemoryWatcher::Reader)> on_watcher_added;
    std::function<void(std::uint64_t, std::string)> on_name_edited;
    std::function<void(std::uint64_t, std::string)> on_description_edited;
    std::function<void(std::uint64_t, gen::trace::MemoryRange::Reader)> on_memory_range_edited;
    std::function<void(std::uint64_t, Wire::Type::Reader)> on_type_edited;
    std::function<void(std::uint64_t, Wire::MemoryWatcherData::Reader)> on_all_data_edited;
    std::function<void(std::uint64_t)> on_watcher_deleted;
    std::function<void(std::uint64_t)> on_watcher_lock_released;
};

}  // namespace tormo::network::watcher
