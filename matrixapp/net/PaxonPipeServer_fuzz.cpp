// Writes each input, as the console menu would, into the incoming FIFO of a
// pipe server of its own and closes it again: the reader must take any
// bytes, queue only packets of at most 1024 bytes from its own port, and
// open the FIFO again for the next writer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "matrixapp/base/QueuedMessage.h"
#include "matrixapp/net/PaxonPipeServer.h"
#include "matrixapp/sync/ControllerQueue.h"

namespace {

constexpr int kPort = 119;

void require(bool ok) {
  if (!ok) std::abort();
}

struct Pipes {
  Pipes() {
    // The reader's diagnostics go nowhere.
    const int sink = ::open("/dev/null", O_WRONLY);
    if (sink >= 0) {
      ::dup2(sink, STDOUT_FILENO);
      ::close(sink);
    }
    char pattern[] = "/tmp/pipefuzzXXXXXX";
    require(::mkdtemp(pattern) != nullptr);
    folder = pattern;
    in = folder + "/serialToMainApp";
    out = folder + "/serialFromMainApp";
    require(::mkfifo(in.c_str(), 0600) == 0 && ::mkfifo(out.c_str(), 0600) == 0);
    server = std::make_unique<PaxonPipeServer>(queue, in, out, kPort, "PaxonPipeServer::");
  }

  std::string folder, in, out;
  ControllerQueue queue{768};
  std::unique_ptr<PaxonPipeServer> server;
  unsigned writers = 0;
};

Pipes* made = nullptr;  // lives as long as the process; its reader may still read

// At exit the FIFOs and their folder go; the server's ends stay open.
void removePipes() {
  ::unlink(made->in.c_str());
  ::unlink(made->out.c_str());
  ::rmdir(made->folder.c_str());
}

Pipes& pipes() {
  if (made == nullptr) {
    made = new Pipes;
    std::atexit(removePipes);
  }
  return *made;
}

// Opens the incoming FIFO once the reader has opened it again after the
// last writer (it closes its end before it opens anew, so this writer
// starts a new session); -1 when it never does.
int openForNewWriter(Pipes& p) {
  for (int wait = 0; p.server->inputOpenCount() <= p.writers; ++wait) {
    if (wait == 200000) return -1;  // 10 s
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  ++p.writers;
  const int fd = ::open(p.in.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) ::fcntl(fd, F_SETFL, 0);  // blocking writes: the reader drains
  return fd;
}

void checkQueued(Pipes& p) {
  while (p.queue.size() > 0) {
    std::unique_ptr<QueuedMessage> message = p.queue.get();
    require(message != nullptr);
    require(message->port == kPort);
    require(message->size >= 0 &&
            static_cast<size_t>(message->size) <= PaxonPipeServer::kMaxPayload);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Pipes& p = pipes();
  const int fd = openForNewWriter(p);
  require(fd >= 0);
  for (size_t done = 0; done < size;) {
    const ssize_t put = ::write(fd, data + done, size - done);
    require(put > 0);
    done += static_cast<size_t>(put);
  }
  ::close(fd);
  checkQueued(p);
  return 0;
}
