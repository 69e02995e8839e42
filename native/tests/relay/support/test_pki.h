// A certificate authority made at test time and a server certificate it signs
// for 127.0.0.1 and localhost.
#pragma once

#include <string>

namespace frerin::relay::testing {

struct TestPki {
    std::string ca_pem;           // the authority's certificate
    std::string server_cert_pem;  // leaf certificate for the names below
    std::string server_key_pem;

    static TestPki generate(const std::string& authority_name,
                            const std::string& server_names = "IP:127.0.0.1,DNS:localhost");
};

}  // namespace frerin::relay::testing
