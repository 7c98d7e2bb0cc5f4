// The linksim tool as a newcomer uses it: lines piped in are sent before it
// exits, and it says what happened to each.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "matrixapp/link/BDTPTransport.h"
#include "platform/DeviceRequests.h"
#include "platform/TestUnit.h"
#include "sim/SimLinkPeer.h"
#include "tests/matrixapp/MatrixAppProcess.h"

namespace e2e {
namespace linksim_test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRunLimitMs = 20000;

// linksim run with `input` on its standard input, which is then closed; its
// output goes to a file in the unit's folder.
class Linksim {
 public:
  // Starts the child and feeds it the whole input before returning. If the pipe cannot be made,
  // pid_ stays -1 and exitStatus() keeps returning nothing.
  Linksim(const std::string& folder, const std::string& kind, int port, const std::string& input)
      : output_(folder + "/linksim.out") {
    int in[2];
    // Close-on-exec keeps the program from inheriting the pipe's write end; with a copy of its own
    // open, its standard input would never reach end of file. The dup2 copies do not carry the
    // flag, so they survive the exec.
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    const int out = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Everything that allocates is done before the fork, leaving the child only dup2, execv and
    // _exit. The strings are copied because argv needs mutable character pointers.
    std::string program = LINKSIM_BIN;
    std::string portText = std::to_string(port);
    std::string folderText = folder;
    std::string kindText = kind;
    char* argv[] = {program.data(), folderText.data(), kindText.data(), portText.data(), nullptr};
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(out, STDERR_FILENO);
      ::execv(argv[0], argv);
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out);
    ssize_t written = ::write(in[1], input.data(), input.size());
    (void)written;
    ::close(in[1]);
  }
  // A stored status means the child was already reaped and its pid may have been reused, so only a
  // child without one is killed and waited for.
  ~Linksim() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // The exit status once it ended, nothing while it runs.
  std::optional<int> exitStatus() {
    // The child can be reaped only once, so its status is kept in status_ and later calls return
    // the stored value. Death by a signal becomes -1, which no normal exit code (0 to 255) can
    // equal.
    int status = 0;
    if (!status_ && pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_)
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
  }
  std::optional<int> waitForExit() {
    // Each check also tries to reap the child. If the limit passes first, the result is empty and
    // the destructor ends the process.
    MatrixAppProcess::waitFor([&] { return exitStatus().has_value(); }, kRunLimitMs);
    return exitStatus();
  }
  std::string output() const {
    std::ifstream in(output_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  std::string output_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// `output` without its "received ..." lines.
std::string withoutReceived(const std::string& output) {
  std::istringstream lines(output);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    // Searching backwards from position 0 can match only at the start of the line, so a line with
    // "received " further in is kept.
    if (line.rfind("received ", 0) != 0) kept += line + "\n";
  }
  return kept;
}

TEST(Linksim, StationSendsWhatWasPipedInAndSaysWhatCameBack) {
  MatrixAppProcess app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitUntilUp()) << app.output();
  Linksim linksim(app.folder(), "station", 3, "60 60 01 FE\n\n60 6x\n60 6\n");
  EXPECT_EQ(linksim.waitForExit(), 0);
  // Discovery may ping the station meanwhile; what it received is left out.
  EXPECT_EQ(withoutReceived(linksim.output()),
            "plugged in as a user station into port 3\n"
            "sent 60 60 01 FE: acknowledged (AckOk)\n"
            "line 3 dropped: 'x' is not a hexadecimal digit\n"
            "line 4 dropped: an odd number of hexadecimal digits\n"
            "end of input: 1 packet sent; exiting\n");
}

TEST(Linksim, SaysWhenNoUnitListens) {
  platform::TestUnit unit;  // links not started: nobody listens
  Linksim linksim(unit.folder(), "station", 1, "");
  EXPECT_EQ(linksim.waitForExit(), 1);
  EXPECT_NE(linksim.output().find("cannot plug into " + unit.folder() + "/dev/dlout0"),
            std::string::npos)
      << linksim.output();
}

// The switch's side of a pod's link, played by the test: polls with fresh
// sequence numbers and acknowledges each packet the pod answers with.
class PollingMaster {
 public:
  explicit PollingMaster(const char* device) : fd_(platform::env().open(device, O_RDWR)) {
    // The read timeout lets receive() give up on a silent pod, so that poll() returns and the test
    // loop can look at the exit status again.
    int timeoutMs = 50;
    platform::env().ioctl(fd_, platform::req::kLinkSetReadTimeout, &timeoutMs);
  }
  ~PollingMaster() { platform::env().close(fd_); }
  bool opened() const { return fd_ >= 0; }

  // One poll; the packet it brought, if any, acknowledged.
  std::optional<sim::Bytes> poll() {
    uint8_t query[4];
    const uint16_t n = BDTPTransport::makeQuery(query);
    send(sim::SimLinkPeer::frameBytes(BdtpFrameType::MasterQuery, sequence_,
                                      sim::Bytes(query, query + n)));
    std::optional<sim::LinkFrame> answer = receive();
    std::optional<sim::Bytes> packet;
    // Silence, a damaged frame or an answer without an application message gets no
    // acknowledgement, and poll() returns nothing.
    if (answer && answer->valid && answer->isApplicationMessage()) {
      uint8_t ack[4];
      BDTPTransport::makeAck(ack, BdtpAckCode::AckOk);
      send(sim::SimLinkPeer::frameBytes(BdtpFrameType::Acknowledge, sequence_,
                                        sim::Bytes(ack, ack + 4)));
      packet = answer->payload;
    }
    // Advances only after the acknowledgement, so the query and the acknowledgement of one round
    // carry the same sequence number.
    BDTPTransport::nextSequenceNumber(sequence_);
    return packet;
  }

 private:
  void send(const sim::Bytes& frame) { platform::env().write(fd_, frame.data(), frame.size()); }
  std::optional<sim::LinkFrame> receive() {
    sim::Bytes wire;
    uint8_t byte = 0;
    // Collects the frame byte by byte up to the trailer. The cap of 300 bytes ends the read when
    // no trailer ever comes.
    for (int i = 0; i < 300; ++i) {
      if (platform::env().read(fd_, &byte, 1) != 1) return std::nullopt;
      wire.push_back(byte);
      if (byte == BDTPTransport::kTrailer) return sim::SimLinkPeer::parse(wire);
    }
    return std::nullopt;
  }

  const int fd_;
  uint8_t sequence_ = 1;
};

TEST(Linksim, PodSendsWhatWasPipedInBeforeItExits) {
  platform::TestUnit unit;
  ASSERT_TRUE(unit.env().startLinks());
  Linksim linksim(unit.folder(), "pod", 129, "60 60 01 FE\n60 60 02 AA BB\n");
  PollingMaster master("/dev/dlin0");
  ASSERT_TRUE(master.opened());
  std::vector<sim::Bytes> taken;
  const auto end = Clock::now() + std::chrono::milliseconds(kRunLimitMs);
  // The pod hands over its packets in answer to polls, so the test has to keep polling while
  // linksim runs; merely waiting for the exit would leave the piped lines untaken. The time limit
  // ends the loop if linksim never exits.
  while (!linksim.exitStatus() && Clock::now() < end) {
    if (std::optional<sim::Bytes> packet = master.poll()) taken.push_back(*packet);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(linksim.exitStatus(), 0);
  // Comparing the whole list checks the order too, and that no packet was delivered twice.
  EXPECT_EQ(taken,
            (std::vector<sim::Bytes>{{0x60, 0x60, 0x01, 0xFE}, {0x60, 0x60, 0x02, 0xAA, 0xBB}}));
  const std::string out = linksim.output();
  EXPECT_NE(out.find("the switch acknowledged a packet of this pod (AckOk)"), std::string::npos)
      << out;
  EXPECT_NE(out.find("end of input: 2 packets sent; exiting"), std::string::npos) << out;
}

}  // namespace
}  // namespace linksim_test
}  // namespace e2e
