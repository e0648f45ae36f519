#pragma once

// Loopback ports in a test: one where nobody listens, and whether one takes connections.
namespace qorvel::test {

// A loopback port where nobody listens (bound for a moment, then let go); -1 when none. A
// server started on it a moment later may lose a race for it: its caller tries again.
int closedLoopbackPort();

// A socket connected to 127.0.0.1:port (closed in child processes); -1 when nobody takes the
// connection.
int connectLoopback(int port);

// Whether something takes connections on 127.0.0.1:port.
bool acceptsOnLoopback(int port);

}  // namespace qorvel::test
