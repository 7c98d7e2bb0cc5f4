// What the answering end of a link (a simulated pod) keeps of its last
// frame: a poll repeated after a packet answer gets the same packet frame
// again, and a repeated application message (its acknowledge was lost)
// gets AckRetry and is not taken twice.
//
// Used by the pod's own thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

#include "sim/SimLinkPeer.h"

namespace sim {

class SimPollAnswers {
 public:
  // Answers poll `sequence` on `peer`: a repeat gets the last packet frame
  // again; otherwise the oldest packet of `queue` (taken out with
  // `queueLock` held) goes out, or AckIdle when the queue is empty.
  void answerPoll(SimLinkPeer& peer, uint8_t sequence, std::deque<Bytes>& queue,
                  std::mutex& queueLock);
  // Whether application message `sequence` repeats the frame before; a
  // repeat is answered with AckRetry here, a new message is the caller's
  // to take and acknowledge.
  bool answeredAsRepeat(SimLinkPeer& peer, uint8_t sequence);
  // Forgets the last frame, as a restarted pod does.
  void forget();

 private:
  int lastSequence_ = -1;
  Bytes lastAnswer_;  // the last packet frame sent for a poll
};

}  // namespace sim
