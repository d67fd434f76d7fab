// Contexts of the trace against the stand-in: reads at each kind of address, across page
// edges, writes read back, the contexts around a transition, and failures.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <kj/exception.h>

#include "capnp/client/src/client.h"
#include "capnp/client/src/trace.h"
#include "tests/cpp/network/standin_process.h"

namespace tormo::network {
namespace {

using extracted::SegmentRegister;
using extracted::VirtualAddress;
using test::StandinProcess;

std::string hex(capnp::Data::Reader data) {
    return test::to_hex(std::string(reinterpret_cast<const char*>(data.begin()), data.size()));
}

class Contexts : public ::testing::Test {
protected:
    void SetUp() override { client.connect("127.0.0.1", server.port()); }

    // What the recording holds at a context, read from the stand-in's facts.
    std::string expected_memory(std::uint64_t context, std::uint64_t address, std::uint64_t size,
                                const char* segment = nullptr) {
        std::string query = R"("of": "memory", "context": )" + std::to_string(context) + R"(, "address": )" +
                            std::to_string(address) + R"(, "size": )" + std::to_string(size);
        if (segment != nullptr) query += R"(, "segment": ")" + std::string(segment) + "\"";
        return server.facts(query).get<std::string>("data");
    }

    StandinProcess server;
    CapnpClient client;
    std::optional<trace::Trace> trace_;
    trace::Trace& trace() { return trace_ ? *trace_ : trace_.emplace(client.trace()); }
};

TEST_F(Contexts, ReadsAtEachKindOfAddress) {
    struct Case {
        const char* name;
        VirtualAddress address;
        std::uint64_t size;
        const char* segment;  // as the recording names it, for a logical address
    };
    const std::vector<Case> cases{
        {"linear", VirtualAddress(0x600000), 16, nullptr},
        {"selector", VirtualAddress(std::uint16_t{3}, 0x600010), 16, "selector"},
        {"fs", VirtualAddress(SegmentRegister::fs, 0x20), 8, "fs"},
        {"gs", VirtualAddress(SegmentRegister::gs, 0x100), 8, "gs"},
        {"size 0", VirtualAddress(0x600000), 0, nullptr},
        // Two mapped pages: every byte; the end of the mapping: the mapped bytes only.
        {"across a page edge", VirtualAddress(0x400FF8), 16, nullptr},
        {"across the mapping's end", VirtualAddress(0x600FF8), 16, nullptr},
    };
    const auto context = trace().context(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = context.read_virtual(c.address, c.size);
        EXPECT_EQ(hex(answer.getData()), expected_memory(10, c.address.offset, c.size, c.segment));
    }
    EXPECT_EQ(context.read_virtual(VirtualAddress(0x600FF8), 16).getData().size(), 8u);
}

TEST_F(Contexts, WritesAreReadBack) {
    const auto context = trace().context(20);
    const std::vector<unsigned char> virtual_bytes{1, 2, 3, 4, 5};
    const std::vector<unsigned char> physical_bytes{0xAA, 0xBB};

    EXPECT_TRUE(context.write_virtual(VirtualAddress(0x600100), virtual_bytes).getSuccess());
    // The data page is at physical 0x200000.
    EXPECT_TRUE(context.write_physical(0x200200, physical_bytes).getSuccess());

    EXPECT_EQ(hex(context.read_virtual(VirtualAddress(0x600100), 5).getData()), "0102030405");
    EXPECT_EQ(hex(trace().context(20).read_virtual(VirtualAddress(0x600200), 2).getData()), "aabb");
    // Another context keeps the recording's bytes.
    EXPECT_EQ(hex(trace().context(21).read_virtual(VirtualAddress(0x600100), 5).getData()),
              expected_memory(21, 0x600100, 5));
    // Outside memory the server says no.
    EXPECT_FALSE(context.write_physical(0xFFFFFFFF0000, physical_bytes).getSuccess());
    EXPECT_FALSE(context.write_virtual(VirtualAddress(0x10), physical_bytes).getSuccess());
    EXPECT_TRUE(context.write_physical(0x200300, {}).getSuccess());
}

// Transition 10 writes the data slot at 0x600028: before it, the old value; after it, the new.
TEST_F(Contexts, AroundATransition) {
    const VirtualAddress slot(0x600028);
    const auto before = trace().context_before(10);
    const auto after = trace().context_after(10);
    ASSERT_TRUE(before && after);
    EXPECT_EQ(hex(before->read_virtual(slot, 8).getData()), expected_memory(10, slot.offset, 8));
    EXPECT_EQ(hex(after->read_virtual(slot, 8).getData()), expected_memory(11, slot.offset, 8));
    EXPECT_NE(expected_memory(10, slot.offset, 8), expected_memory(11, slot.offset, 8));

    // No context before or after a transition past the end.
    EXPECT_FALSE(trace().context_before(3000));
    EXPECT_FALSE(trace().context_after(3000));
}

TEST_F(Contexts, AnAddressWithoutWireFormIsRefusedBeforeSending) {
    const auto context = trace().context(1);
    server.clear_requests();
    const VirtualAddress bad(static_cast<SegmentRegister>(9), 0x10);
    EXPECT_THAT([&] { context.read_virtual(bad, 4); },
                ::testing::ThrowsMessage<std::runtime_error>("Unexpected segment register"));
    EXPECT_THAT([&] { context.write_virtual(bad, {1}); },
                ::testing::ThrowsMessage<std::runtime_error>("Unexpected segment register"));
    EXPECT_TRUE(server.requests().empty());
}

// Direct waits: the RPC library's exception, untranslated, even for a lost connection.
TEST_F(Contexts, FailuresAreTheRpcLibrarys) {
    EXPECT_THAT([&] { trace().context(5000).read_virtual(VirtualAddress(0x600000), 1); },
                ::testing::Throws<kj::Exception>(::testing::Property(
                    &kj::Exception::getDescription,
                    ::testing::Eq(kj::StringPtr("remote exception: std::exception: Invalid context id 5000")))));
    const auto context = trace().context(1);
    server.add_rule(R"("action": "drop", "method": "Context.readVirtual")");
    try {
        context.read_virtual(VirtualAddress(0x600000), 1);
        FAIL() << "no failure";
    } catch (const kj::Exception& failure) {
        EXPECT_EQ(failure.getType(), kj::Exception::Type::DISCONNECTED);
    }
}

}  // namespace
}  // namespace tormo::network
