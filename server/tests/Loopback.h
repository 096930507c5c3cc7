#pragma once
// The service seen from a client of the tests or the benches.
#include <string>

namespace scores::test {

// A TCP connection to the service on 127.0.0.1:`port` from the loopback
// address `from` (any 127.x works on Linux without setup, so that each
// client may count as a host of its own), with Nagle's delay off. -1, with
// errno saying why, when it cannot be made.
int ConnectFrom(const std::string& from, int port);

}  // namespace scores::test
