#pragma once
// The stand-in server as a child process of a test: started on a free loopback port from
// the repository root, steered through its JSON-line control on standard input, stopped
// (and, failing that, killed) when the object goes.
//
// Every read of its output is bounded, so a stand-in that dies or stalls fails the test
// instead of hanging it.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

namespace tormo::network::test {

// One request that the stand-in received.
struct StandinRequest {
    std::string interface;  // "TormoServer", "NetworkService"...
    std::string method;     // "ping", "call"...
    // For a classic call: the service number, the stand-in's name of the service (empty
    // for a number it does not know) and the payload in lower-case hexadecimal.
    std::optional<std::uint16_t> service;
    std::string name;
    std::string args;
};

class StandinProcess {
public:
    // options: extra command-line options, as "--server-kind", "vmi".
    explicit StandinProcess(const std::vector<std::string>& options = {});
    StandinProcess(const StandinProcess&) = delete;
    StandinProcess& operator=(const StandinProcess&) = delete;
    ~StandinProcess();

    unsigned int port() const { return port_; }

    // Sends one JSON command and gives its reply; throws std::runtime_error when the reply
    // is not {"ok": true, ...} or does not come in time.
    boost::property_tree::ptree command(const std::string& json);

    // The requests received since the last clear, oldest first.
    std::vector<StandinRequest> requests(bool clear = false);
    // The classic calls among them.
    std::vector<StandinRequest> classic_calls(bool clear = false);
    void clear_requests();
    // Back to the start-up configuration: rules, null features, server kind, log and the
    // state the classic services changed.
    void reset();
    // What the recording predicts, computed by the stand-in from its recording alone: the
    // "facts" member of the reply to {"cmd": "facts", <query_json>}, as
    // R"("of": "transition", "id": 5)".
    boost::property_tree::ptree facts(const std::string& query_json);
    // Adds a rule: `rule_json` holds its fields, as R"("action": "drop", "service": 50857)".
    void add_rule(const std::string& rule_json);

private:
    std::string read_line(std::chrono::milliseconds timeout);
    void stop() noexcept;

    pid_t pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
    std::string buffered_;
    unsigned int port_ = 0;
};

// Hexadecimal text of bytes, two lower-case digits a byte, as the stand-in logs payloads.
std::string to_hex(const std::string& bytes);

}  // namespace tormo::network::test
