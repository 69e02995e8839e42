// Shared set-up: a test authority, an HTTPS server with one port per base
// address, and an environment without proxy variables.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "relay.h"
#include "support/test_pki.h"
#include "support/test_server.h"

namespace frerin::relay::testing {

// Sets and unsets variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    // A recorded nullopt means the variable did not exist before, so it is removed again instead
    // of being left behind as an empty string.
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    void set(const std::string& name, const std::string& value) {
        remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        remember(name);
        ::unsetenv(name.c_str());
    }
    void clear_proxy_variables() {
        for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy",
                                 "NO_PROXY", "no_proxy", "REQUEST_METHOD"}) {
            unset(name);
        }
    }

private:
    void remember(const std::string& name) {
        // The first record wins. If a test sets the same name twice, the second call finds the
        // entry and leaves it, so the destructor restores the value from before the test and not
        // the test's own first value.
        if (saved_.count(name) != 0) return;
        const char* value = std::getenv(name.c_str());
        saved_[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

// Listener index of each base address on the fixture's server.
enum Base : int { kImoXml = 0, kImoApi, kNoaa, kOpenMeteo, kRoadMaps, kRoadTraffic, kBaseCount };

class RelayTest : public ::testing::Test {
protected:
    // Built on first use and shared by the tests in this process, so key generation is paid for
    // once.
    static const TestPki& pki() {
        static const TestPki instance = TestPki::generate("Frerin Test Authority");
        return instance;
    }

    void SetUp() override {
        env_.clear_proxy_variables();
        // The listener count equals the number of Base values, so each value below kBaseCount is a
        // valid index for origin(). A recorded request's listener then tells which base address
        // was called.
        server_ = std::make_unique<TestServer>(TestServer::Options{&pki(), kBaseCount});
        settings_.imo_xml = server_->origin(kImoXml);
        settings_.imo_api = server_->origin(kImoApi);
        settings_.noaa_swpc = server_->origin(kNoaa);
        settings_.open_meteo = server_->origin(kOpenMeteo);
        settings_.road_maps = server_->origin(kRoadMaps);
        settings_.road_traffic = server_->origin(kRoadTraffic);
        settings_.ca_pem = pki().ca_pem;
        settings_.timeout_override_ms = 5000;
    }

    CommandResult call(Command command, const nlohmann::json& args) { return run(command, args, settings_); }

    // Members are destroyed in reverse order: the server joins its threads before the old
    // environment is written back, so keep env_ declared ahead of server_.
    ScopedEnvironment env_;
    std::unique_ptr<TestServer> server_;
    Settings settings_;
};

// The reference may point into result, so keep the result in a named variable while using it. On a
// failure the test is marked failed but continues with an empty response.
inline const CommandResponse& response_of(const CommandResult& result) {
    static const CommandResponse none{};
    if (result.ok()) return result.value();
    ADD_FAILURE() << "expected a response, got the failure: " << result.error().message;
    return none;
}

// An unexpected success marks the test failed without stopping it, and the caller gets an empty
// message.
inline std::string failure_of(const CommandResult& result) {
    if (!result.ok()) return result.error().message;
    ADD_FAILURE() << "expected a failure, got status " << result.value().status;
    return {};
}

}  // namespace frerin::relay::testing
