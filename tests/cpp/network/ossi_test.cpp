// The OS information against the stand-in: the OS, the binaries and their symbols page by
// page, the OS view of a context, the accessor; and OS answers no well-behaved server sends.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <capnp/any.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <kj/exception.h>

#include "capnp/client/src/client.h"
#include "capnp/client/src/ossi_impl.h"
#include "tests/cpp/network/local_server.h"
#include "tests/cpp/network/standin_feature.h"

namespace tormo::network {
namespace {

using ossi::Archi;
using ossi::Family;
using test::LocalServer;
using test::StandinProcess;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::ThrowsMessage;

// As a fetch count this asks for everything from `resume` on. It also tests overflow: 3 + `all`
// wraps to 2, so a page end computed by plain addition would lie before its start.
constexpr auto all = std::numeric_limits<std::uint64_t>::max();

// Copies each text into a string of its own. The list only points into the answer it was read
// from, which in the calls below is a temporary that ends with the statement.
template <class Texts>
std::vector<std::string> texts(Texts list) {
    std::vector<std::string> result;
    for (const auto text : list) result.emplace_back(text.cStr());
    return result;
}

// A template because function and data symbols come in different answer types, both of which have
// `getSymbols()` with named entries. The names are copied, so they may outlive `answer`.
template <class Answer>
std::vector<std::string> symbol_names(const Answer& answer) {
    std::vector<std::string> names;
    for (const auto symbol : answer.getSymbols()) names.emplace_back(symbol.getName().cStr());
    return names;
}

class OssiClient : public test::StandinFeature<ossi::Ossi, &CapnpClient::ossi> {
protected:
    // Dereferences `feature` unchecked, so it may be called only while the fixture holds one.
    ossi::Ossi& ossi() { return *feature; }
};

TEST_F(OssiClient, TheOsOfTheRecording) {
    const auto os = ossi().os();
    ASSERT_TRUE(os.has_value());
    EXPECT_EQ(os->family, Family::Linux);
    EXPECT_EQ(os->archi, Archi::x64);
    // Version and kernel version are independent optionals: here the first is absent while the
    // second is filled.
    EXPECT_FALSE(os->version.has_value());
    ASSERT_TRUE(os->kernel_version.has_value());
    EXPECT_EQ(os->kernel_version->major, 5u);
    EXPECT_EQ(os->kernel_version->minor, 15u);
    EXPECT_EQ(os->kernel_version->patch, 72u);
    EXPECT_EQ(os->kernel_version->version_string, "5.15.72-standin");
}

TEST_F(OssiClient, Binaries) {
    EXPECT_THAT(texts(ossi().all_executed_binaries().getExecutedBinaries()),
                ElementsAre("/usr/bin/demo", "/usr/lib/libc.so.6", "/boot/vmlinux"));
    // The filter matches part of the path: of the three binaries only the libc one contains "lib".
    EXPECT_THAT(texts(ossi().executed_binaries("lib").getExecutedBinaries()), ElementsAre("/usr/lib/libc.so.6"));
    EXPECT_EQ(ossi().binary("/boot/vmlinux").path(), "/boot/vmlinux");
    // A try block rather than EXPECT_THROW, because the text to compare is in kj's
    // `getDescription()`.
    try {
        // The unknown path fails in this call, not at the first use of the returned binary.
        ossi().binary("/nowhere");
        FAIL() << "no failure";
    } catch (const kj::Exception& failure) {
        EXPECT_EQ(std::string(failure.getDescription().cStr()),
                  "remote exception: std::exception: Unknown binary /nowhere");
    }
}

// Pages are what the caller asks for, both numbers sent as given: no default applies.
TEST_F(OssiClient, SymbolsPageByPage) {
    const auto demo = ossi().binary("/usr/bin/demo");
    struct Page {
        std::uint64_t resume;
        std::uint64_t fetch;
        std::vector<std::string> functions;
        std::vector<std::string> data;
    };
    // `resume` is the number of symbols to skip and `fetch` the most to return, counted separately
    // for functions and data. {1, 2} skips "main" and takes the next two; {4, 10} starts just past
    // the last of four and gives an empty page, not an error; {0, 0} gives nothing, so zero does
    // not mean "no limit".
    const std::vector<Page> pages{
        {0, all, {"main", "parse_input", "checksum", "report"}, {"slots", "greeting", "config_path", "secret"}},
        {1, 2, {"parse_input", "checksum"}, {"greeting", "config_path"}},
        {3, all, {"report"}, {"secret"}},
        {4, 10, {}, {}},
        {0, 0, {}, {}},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(::testing::Message() << page.resume << "+" << page.fetch);
        EXPECT_THAT(symbol_names(demo.all_function_symbols(page.resume, page.fetch)), ElementsAreArray(page.functions));
        EXPECT_THAT(symbol_names(demo.all_data_symbols(page.resume, page.fetch)), ElementsAreArray(page.data));
    }
    // Kept in a variable because the symbols read below point into this answer.
    const auto first = demo.all_function_symbols(0, 1);
    EXPECT_EQ(first.getSymbols()[0].getRva(), 0x1000u);
    EXPECT_EQ(std::string(first.getSymbols()[0].getPrototype().cStr()), "int main(int argc, char** argv)");

    // The flag is case sensitivity: "CHECK" finds "checksum" only when it is false.
    EXPECT_THAT(symbol_names(demo.function_symbols("CHECK", false, 0, all)), ElementsAre("checksum"));
    EXPECT_THAT(symbol_names(demo.function_symbols("CHECK", true, 0, all)), IsEmpty());
    // The filter applies before the page. "greeting" and "config_path" contain a "g", and skipping
    // one leaves "config_path"; paging first would have given "greeting".
    EXPECT_THAT(symbol_names(demo.data_symbols("g", false, 1, 1)), ElementsAre("config_path"));
}

TEST_F(OssiClient, TheOsViewOfAContext) {
    struct Case {
        std::uint64_t context;
        std::uint64_t tid;
        const char* process;
        std::uint64_t pid, ppid, asid;
    };
    const auto trace = client.trace();
    // Two contexts of one trace in different processes, so an answer that ignored the context
    // would fail one of them. The parent of "worker" is 42, the pid of "demo".
    for (const Case& c : {Case{10, 4201, "demo", 42, 1, 0x1000}, Case{1500, 4301, "worker", 43, 42, 0x2000}}) {
        SCOPED_TRACE(c.context);
        const auto view = trace.context(c.context).ossi();
        // The answer owns the memory that `thread` reads, so it needs a name that lives as long;
        // the same holds for `process_answer`.
        const auto thread_answer = view.current_thread();
        const auto thread = thread_answer.getThread();
        EXPECT_EQ(thread.getTid(), c.tid);
        EXPECT_EQ(thread.getPid(), c.pid);
        const auto process_answer = view.owner_process_of_current_thread();
        const auto process = process_answer.getProcess();
        EXPECT_EQ(std::string(process.getName().cStr()), c.process);
        EXPECT_EQ(process.getPid(), c.pid);
        EXPECT_EQ(process.getPpid(), c.ppid);
        EXPECT_EQ(process.getAsid(), c.asid);
    }
}

TEST(OssiAccessor, AbsentFeatureAndClosedConnection) {
    {
        StandinProcess server({"--null", "ossi"});
        EXPECT_FALSE(test::connected_to(server).ossi().has_value());
    }
    StandinProcess server;
    auto client = test::connected_to(server);
    // The binary outlives the temporary accessor it came from, yet still notices the disconnect
    // below and fails with the accessor's own message.
    const auto binary = client.ossi()->binary("/usr/bin/demo");
    client.disconnect();
    EXPECT_THAT([&] { binary.path(); },
                ThrowsMessage<std::runtime_error>("Attempt to get ossi service on disconnected client"));
    EXPECT_THAT([&] { client.ossi(); },
                ThrowsMessage<std::runtime_error>("Attempt to get ossi service on disconnected client"));
}

// An Ossi of this process whose `os` answers with `fill` (nothing set when empty), and whose
// `binary` answers a null capability.
class CannedOssi final : public gen::Ossi::Server {
public:
    using Fill = std::function<void(gen::Ossi::OsResults::Builder)>;
    explicit CannedOssi(Fill fill) : fill_(std::move(fill)) {}

protected:
    kj::Promise<void> os(OsContext context) override {
        // Calling an empty std::function would throw, so without a fill the results stay
        // untouched.
        if (fill_) fill_(context.getResults());
        return kj::READY_NOW;
    }
    // Completes without setting the result, which the caller receives as a null capability.
    kj::Promise<void> binary(BinaryContext) override { return kj::READY_NOW; }

private:
    Fill fill_;
};

TEST(OssiAnswers, OsDescriptionsThatNoWellBehavedServerSends) {
    using Results = gen::Ossi::OsResults::Builder;
    using Wire = gen::Ossi::OS;
    // Takes raw numbers so that a case can send values the wire's enumerations do not name.
    auto os_with = [](std::uint16_t family, std::uint16_t archi) {
        return [family, archi](Results r) {
            auto os = r.initOs().initSome();
            os.setFamily(static_cast<Wire::Family>(family));
            os.setArchi(static_cast<Wire::Archi>(archi));
            // Said explicitly, since a kernel version left unset would read as present with
            // default contents.
            os.initKernelVersion().setNone();
        };
    };
    struct Case {
        const char* name;
        CannedOssi::Fill fill;
        const char* failure;
    };
    // In the first case both values are unknown and the family's message wins, which fixes the
    // order of the checks. The others keep the earlier fields valid, so that only the field under
    // test can fail; the version case leaves family and archi at their defaults.
    const std::vector<Case> cases{
        {"family 3 before archi 3", os_with(3, 3), "Unsupported OS family"},
        {"archi 3", os_with(1, 3), "Unsupported OS archi"},
        {"version 5", [](Results r) { r.initOs().initSome().initVersion().setSome(static_cast<Wire::Version>(5)); },
         "Unsupported OS version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalServer local;
        // The fill is copied into the server, so the table keeps its own.
        const auto client = local.serve<ossi::Ossi, ossi::impl::Ossi>(kj::heap<CannedOssi>(c.fill));
        EXPECT_THAT([&] { client.os(); }, ThrowsMessage<std::runtime_error>(c.failure));
    }

    LocalServer local;
    // Absent structs read as `some` with default contents.
    auto os = local.serve<ossi::Ossi, ossi::impl::Ossi>(kj::heap<CannedOssi>(nullptr)).os();
    ASSERT_TRUE(os.has_value());
    EXPECT_EQ(os->family, Family::Windows);
    EXPECT_EQ(os->archi, Archi::x64);
    ASSERT_TRUE(os->version.has_value());
    EXPECT_EQ(os->version->version, ossi::Version::Windows7);
    ASSERT_TRUE(os->kernel_version.has_value());
    EXPECT_EQ(os->kernel_version->patch, 0u);
    EXPECT_EQ(os->kernel_version->version_string, "");

    // The wire puts x64 first; the client's enumeration x86.
    os = local.serve<ossi::Ossi, ossi::impl::Ossi>(kj::heap<CannedOssi>(os_with(2, 1))).os();
    EXPECT_EQ(os->family, Family::Android);
    EXPECT_EQ(os->archi, Archi::x86);
    EXPECT_FALSE(os->kernel_version.has_value());

    const auto none =
        local.serve<ossi::Ossi, ossi::impl::Ossi>(kj::heap<CannedOssi>([](Results r) { r.initOs().setNone(); }));
    EXPECT_FALSE(none.os().has_value());
    // A tag this client does not know is no OS either, rather than a member it cannot read.
    const auto tag_2 = local.serve<ossi::Ossi, ossi::impl::Ossi>(
        kj::heap<CannedOssi>([](Results r) { capnp::AnyStruct::Builder(r.initOs()).getDataSection()[0] = 2; }));
    // The fill writes 2 into the first data byte, where the union's tag lies, because no generated
    // setter produces an unknown tag.
    EXPECT_FALSE(tag_2.os().has_value());

    // A null binary is handed over; its first request fails.
    const auto binary = none.binary("/anything");
    // The failure is Cap'n Proto's own exception, not the client's runtime_error for a closed
    // connection.
    EXPECT_THROW(binary.path(), kj::Exception);
}

}  // namespace
}  // namespace tormo::network
