// End-to-end fixture: network namespaces of the test's own, so a unit and
// its management client talk over a real link without the host's network.
// Each NetNamespace is held by a process of its own (started with unshare,
// ended by its pid, and killed by the system when the thread that made it
// ends, should the test die first); the namespace goes with it. Namespaces are joined by
// veth pairs made inside them, never on the host.
//
//   std::string why = NetNamespace::unavailable();
//   if (!why.empty()) GTEST_SKIP() << why;
//   NetNamespace unitNet, clientNet;
//   ASSERT_TRUE(joinWithVeth(unitNet, {"eth0", "10.231.0.2"}, clientNet, {"mgmt0", "10.231.0.1"}));
//   app.enterNetworkNamespace(unitNet.path());        // before app.start()
//   clientNet.enter([&] { socket = connectTo(...); });  // sockets made there stay there
//
// Every command and wait is bounded in real time.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace e2e {

class NetNamespace {
 public:
  static constexpr int kCommandTimeoutMs = 5000;

  // Why namespaces cannot be made on this machine ("" when they can): the
  // text a skipped test shows.
  static std::string unavailable();

  // A fresh namespace with its loopback up; ok() false when it could not
  // be made.
  NetNamespace();
  // Ends the holding process, and with it the namespace.
  ~NetNamespace();
  NetNamespace(const NetNamespace&) = delete;
  NetNamespace& operator=(const NetNamespace&) = delete;

  bool ok() const { return holder_ > 0; }
  pid_t holder() const { return holder_; }
  // "/proc/<holder>/ns/net", for setns.
  std::string path() const;
  // Runs `argv` (a program with its arguments, e.g. {"ip", "link", ...})
  // inside the namespace; true when it exited with status 0 in time.
  bool run(const std::vector<std::string>& argv) const;
  // Runs `work` on a thread of its own inside the namespace and waits for
  // it; false (work not run) when the namespace cannot be entered.
  bool enter(const std::function<void()>& work) const;

 private:
  pid_t holder_ = -1;
};

// One end of a veth pair: interface name and IPv4 address (a /24).
struct VethEnd {
  std::string name;
  std::string address;
};

// Makes a veth pair between `a` and `b`, addresses both ends and brings
// them up; false when any step failed.
bool joinWithVeth(const NetNamespace& a, const VethEnd& aEnd, const NetNamespace& b,
                  const VethEnd& bEnd);

// Makes the bridge `bridge.name` in `hub` with `bridge.address` (a /24)
// and brings it up; false when any step failed.
bool makeBridge(const NetNamespace& hub, const VethEnd& bridge);

// Joins `member` to the bridge `bridgeName` in `hub` by a veth pair: the
// end `hubPort` sits on the bridge, `memberEnd` in `member` is addressed.
bool joinToBridge(const NetNamespace& hub, const std::string& bridgeName,
                  const std::string& hubPort, const NetNamespace& member, const VethEnd& memberEnd);

// Runs `argv` and waits at most timeoutMs; true for exit status 0. A
// program still running then is killed by its pid.
bool runBounded(const std::vector<std::string>& argv, int timeoutMs);

}  // namespace e2e
