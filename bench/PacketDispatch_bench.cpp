// Messages per second through the dispatch step: put on the receive queue,
// taken off, checked and routed by the packet factory, and (when forwarded)
// handed to the transmit router, here a counting one so the links' pace is
// not measured. The controller binds the unit's TCP and UDP ports.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "matrixapp/base/QueuedMessage.h"
#include "matrixapp/base/Uid.h"
#include "matrixapp/comms/CommsController.h"
#include "matrixapp/comms/Transmitter.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/link/PortConnectivity.h"
#include "matrixapp/packets/CommandRegistry.h"
#include "matrixapp/packets/PFZor.h"
#include "matrixapp/packets/PaxonHandlerZor.h"
#include "matrixapp/testing/ScopedInstall.h"
#include "matrixapp/testing/UnitServices.h"
#include "platform/TestUnit.h"

namespace {

const Uid kStation(0, 0, 0, 0, 0, 0x03, 0x40, 0x10);
const Uid kPod(0, 0, 0, 0, 0, 0x05, 0x10, 0x10);
constexpr int kStationPort = 3;
constexpr int kPodPort = 129;

class CountingTransmitter : public Transmitter {
 public:
  bool queueBytes(PortNumber, size_t, const uint8_t*) override {
    ++count;
    return true;
  }
  int64_t count = 0;
};

void runDispatch(benchmark::State& state, const std::vector<uint8_t>& message, int port) {
  platform::TestUnit unit({{"server_ports", "64"}, {"station_ports", "16"}});
  UnitServices services(Uid(0, 0, 0, 0, 0, 0x01, 0x20, 0x10), WideName("sw"));
  InstalledObject<DynamicDB> db(16, 64);
  db->addConnectedKiv(kStationPort, 1, kStation);
  CountingTransmitter counter;
  InstalledObject<PortConnectivity> connectivity;
  InstalledObject<PaxonHandlerZor> sender;
  {
    ScopedInstall<Transmitter> installed(&counter);
    CommandRegistry commands;
    PFZor factory(commands);
    CommsController controller(16, 64, {&factory, nullptr, {}});
    ControllerQueue& queue = controller.receiveQueue();
    for (auto _ : state) {
      queue.put(std::make_unique<QueuedMessage>(message.data(),
                                                static_cast<int32_t>(message.size()), port));
      controller.dispatch(queue.get());
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["forwarded"] = static_cast<double>(counter.count);
}

// A pod's packet for a connected station: forwarded unchanged.
void BM_DispatchForwarded(benchmark::State& state) {
  std::vector<uint8_t> packet(22, 0);
  packet[0] = packet[1] = 0x60;
  packet[2] = 19;
  packet[3] = 0x90;
  kStation.toBytes(&packet[4]);
  kPod.toBytes(&packet[12]);
  runDispatch(state, packet, kPodPort);
}
BENCHMARK(BM_DispatchForwarded);

// A command without a class: checked, kept here and dropped.
void BM_DispatchProcessedLocally(benchmark::State& state) {
  runDispatch(state, {0x70, 0x70, 0x02, 0x30, 0x00}, kStationPort);
}
BENCHMARK(BM_DispatchProcessedLocally);

}  // namespace

BENCHMARK_MAIN();
