#pragma once
// Classic services: numbered calls whose arguments travel to the server as one byte string
// and whose result comes back as one, both in the byte format of util/codec.h.
//
// A service is a type, service<number, std::tuple<arguments...>, std::tuple<result>>
// (std::tuple<> for a service that returns nothing); services.h lists them all.
// CapnpClient::sync_send writes the arguments with serialize_service_call, sends them and
// reads the result with read_service_result straight from the answer's bytes in the RPC
// message.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "util/codec.h"
#include "util/deserializer.h"
#include "util/serializer.h"

namespace tormo::network {

template <std::uint16_t Number, class SendTypes, class ReceiveTypes>
struct service;

template <std::uint16_t Number, class... Arguments, class... Results>
struct service<Number, std::tuple<Arguments...>, std::tuple<Results...>> {
    static_assert(sizeof...(Results) <= 1, "a classic service returns one value or nothing");

    static constexpr std::uint16_t number = Number;
    using send_types = std::tuple<Arguments...>;
    using receive_types = std::tuple<Results...>;
};

// Whether the server answers service S while it runs an execution; it refuses every
// other service then. services.h names the few that it answers.
template <class S>
inline constexpr bool callable_during_execution = false;

template <class S>
inline constexpr bool returns_nothing = std::tuple_size_v<typename S::receive_types> == 0;

// The type of the one value that a service returns.
template <class S>
struct ServiceOutput {
    using type = std::tuple_element_t<0, typename S::receive_types>;
};

// The payload: each argument converted to its declared type (an int given for an
// std::int64_t is sign-extended, an std::uint64_t given for an std::int32_t keeps its low
// 32 bits), then written in order, with nothing before, between or after them.
template <class S, class... Args>
std::string serialize_service_call(Args&&... args) {
    static_assert(sizeof...(Args) == std::tuple_size_v<typename S::send_types>,
                  "a classic service takes exactly its declared arguments");
    const typename S::send_types arguments{std::forward<Args>(args)...};
    tormo::util::serializer_buffer out;
    std::apply([&out](const auto&... argument) { (tormo::util::serialize(out, argument), ...); }, arguments);
    return out.take_bytes();
}

// Reads the result into result from the answer's first bytes, where they lie; bytes after
// it are ignored. An answer that ends before the result does (empty or cut short) throws
// tormo::util::deserialize_error "I/O operation failed": a result read in part would pass
// zeroes or half a value on as the server's answer.
template <class S>
void read_service_result(std::string_view answer, typename ServiceOutput<S>::type& result) {
    tormo::util::deserializer_view in(answer);
    tormo::util::deserialize(in, result);
    tormo::util::check_read(in);
}

template <class S>
typename ServiceOutput<S>::type deserialize_service_result(std::string answer) {
    typename ServiceOutput<S>::type result{};
    read_service_result<S>(answer, result);
    return result;
}

}  // namespace tormo::network
