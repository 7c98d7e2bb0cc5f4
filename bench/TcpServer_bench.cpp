// TCP endpoint throughput and latency on loopback:
//  - packets per second from 10 clients into the receive queue (long-form
//    packets, which the reassembly separates however the stream is read);
//  - round trip of one request answered on its connection.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "matrixapp/base/QueuedMessage.h"
#include "matrixapp/base/Uid.h"
#include "matrixapp/net/TcpClientSocket.h"
#include "matrixapp/net/TcpServer.h"
#include "matrixapp/sync/ControllerQueue.h"

namespace {

// Already in network byte order, so it is handed to connect() as it stands.
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// A 64-byte long-form packet from the management application.
std::vector<uint8_t> netPacket() {
  std::vector<uint8_t> p(64, 0);
  // 61, the bytes that follow the first three. The short form in request() has the same
  // difference, 21 - 3 = 18, in byte 2 instead.
  p[1] = 64 - 3;
  p[2] = 0xFF;
  p[3] = 0x6E;
  p[18] = 0x70;
  return p;
}

// A 21-byte short-form request from the management application.
std::vector<uint8_t> request() {
  std::vector<uint8_t> p(21, 0);
  p[0] = p[1] = 0x60;
  p[2] = 18;
  p[3] = 0x46;
  // Lies within the Uid that the responder reads from byte 12 on and uses as the address of its
  // answer.
  p[18] = 0x70;
  return p;
}

std::vector<std::unique_ptr<TcpClientSocket>> connectClients(const TcpServer& server, int count) {
  std::vector<std::unique_ptr<TcpClientSocket>> clients;
  for (int i = 0; i < count; ++i) {
    clients.push_back(std::make_unique<TcpClientSocket>());
    clients.back()->connect(kLoopback, server.port());
  }
  return clients;
}

// Each pass sends 10 bursts of 100 packets, 6400 bytes per client, from one thread per client. The
// pass ends only when the consumer thread has taken all 1000 packets out of the queue, so
// reassembly and queueing are timed as well as sending.
void BM_TcpPacketsIntoReceiveQueue(benchmark::State& state) {
  constexpr int kClients = 10;
  constexpr int kPacketsPerClient = 100;
  ControllerQueue queue(768);
  TcpServer server(queue, 0);
  server.startDaemon();
  auto clients = connectClients(server, kClients);
  // Counted up by the consumer thread while the benchmark's thread reads it, hence atomic.
  std::atomic<long> received{0};
  std::thread consumer([&] {
    while (queue.get()) ++received;
  });
  const auto packet = netPacket();
  std::vector<uint8_t> burst;
  for (int i = 0; i < kPacketsPerClient; ++i)
    burst.insert(burst.end(), packet.begin(), packet.end());

  // A running total, because received is not reset between passes: after the third pass both stand
  // at 3000.
  long expected = 0;
  for (auto _ : state) {
    std::vector<std::thread> senders;
    for (auto& client : clients)
      senders.emplace_back([&] { client->send(burst.data(), burst.size()); });
    for (auto& sender : senders) sender.join();
    expected += long{kClients} * kPacketsPerClient;
    while (received.load() < expected) std::this_thread::yield();
  }
  state.SetItemsProcessed(expected);
  // The consumer leaves its loop only when get() returns null, so the shutdown has to come before
  // the join, which would otherwise wait forever.
  queue.shutdown();
  consumer.join();
}
// The work is spread over several threads, so the rate is taken from elapsed time, not from the
// CPU time of the benchmark's own thread.
BENCHMARK(BM_TcpPacketsIntoReceiveQueue)->UseRealTime();

// The responder thread sends each queued packet back unchanged to the Uid found in it, so request
// and reply are both 21 bytes long.
void BM_TcpRequestRoundTrip(benchmark::State& state) {
  ControllerQueue queue(768);
  TcpServer server(queue, 0);
  server.startDaemon();
  auto clients = connectClients(server, 1);
  TcpClientSocket& client = *clients[0];
  std::thread responder([&] {
    while (std::unique_ptr<QueuedMessage> m = queue.get()) {
      Uid source(m->bytes.get() + 12);
      server.transmitBytes(m->bytes.get(), static_cast<size_t>(m->size), source);
    }
  });
  const auto packet = request();
  uint8_t reply[64];
  for (auto _ : state) {
    client.send(packet.data(), packet.size());
    size_t got = 0;
    // TCP keeps no packet boundaries: the reply may come in pieces, which are added up to the
    // request's length.
    while (got < packet.size()) {
      int n = client.receive(reply, sizeof reply);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
  }
  queue.shutdown();
  responder.join();
}
BENCHMARK(BM_TcpRequestRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
