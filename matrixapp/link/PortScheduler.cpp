/*
 * Queues packets and polls per port and hands them out when they fall due. Each job sits in its
 * port's chain, and execChain_ orders the first job of every non-empty port by timestamp; code
 * that changes a port's first job must update both. The add methods and reschedule build a job,
 * and scheduleJob links it under lock_ and wakes the threads waiting in getNextJob. Taking a job
 * moves its contents into a JobInfo, deletes it and promotes the port's next job. Pending message
 * ids are kept per port beside the chains, under the same lock.
 */
#include "matrixapp/link/PortScheduler.h"

#include <chrono>
#include <sstream>

#include "matrixapp/base/Debug.h"
#include "platform/Env.h"

namespace {

uint64_t unitClock() { return platform::env().nowMs(); }

}  // namespace

// --- Job and Chain -----------------------------------------------------------

PortScheduler::Job::Job(uint32_t index, std::unique_ptr<QueuedMessage> msg, uint32_t id,
                        int32_t delayMs, bool wasRescheduled, bool isPriority, uint64_t expiry,
                        uint64_t now)
    : message(std::move(msg)),
      portIndex(index),
      messageId(id),
      priorityExpireTime(expiry),
      timestamp(isPriority ? 0 : now + static_cast<uint64_t>(delayMs > 0 ? delayMs : 0)),
      rescheduled(wasRescheduled),
      priority(isPriority),
      delay(delayMs),
      hashCode((index * 37 + static_cast<uint32_t>(timestamp)) * 37 + id) {}

// The search runs from the back and stops at the first job due no later, so equal timestamps keep
// their arrival order: 100 put into 50, 100, 200 lands after the existing 100. A job earlier than
// all others, or the first in an empty chain, goes to the front.
void PortScheduler::Chain::insert(Job* job) {
  for (auto it = jobs_.end(); it != jobs_.begin();) {
    --it;
    if ((*it)->timestamp <= job->timestamp) {
      jobs_.insert(std::next(it), job);
      return;
    }
  }
  jobs_.push_front(job);
}

// Unlinks the job without deleting it; the same job can be in a port chain and in execChain_, so
// the caller decides when it is freed.
bool PortScheduler::Chain::remove(Job* job) {
  for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
    if (*it == job) {
      jobs_.erase(it);
      return true;
    }
  }
  if (job == nullptr) {
    writeDiagLine("PortScheduler::Chain::remove() - node pointer is null");
  } else if (jobs_.empty()) {
    writeDiagLine("PortScheduler::Chain::remove() - count is zero ");
  } else {
    writeDiagLine("PortScheduler::Chain::remove() - job not in chain");
  }
  return false;
}

PortScheduler::Job* PortScheduler::Chain::firstPoll() const {
  for (Job* job : jobs_) {
    if (job->isPoll()) return job;
  }
  return nullptr;
}

// --- Scheduler -----------------------------------------------------------------

PortScheduler::PortScheduler(Clock clock) : clock_(clock ? std::move(clock) : Clock(unitClock)) {}

// The chains hold bare pointers, so the jobs still queued are deleted through clearPort.
PortScheduler::~PortScheduler() {
  for (uint32_t i = 0; i < kPorts; ++i) clearPort(i);
  shutdown();
}

bool PortScheduler::validIndex(uint32_t index, const char* operation) const {
  if (index < kPorts) return true;
  DIAG_IF(CRITICAL_ERRORS) << "PortScheduler::" << operation << " - bad port index " << index;
  return false;
}

// On a bad index nothing is queued and the message is destroyed with the parameter.
void PortScheduler::addDataJob(uint32_t index, std::unique_ptr<QueuedMessage> message) {
  if (!validIndex(index, "addDataJob")) return;
  scheduleJob(std::make_unique<Job>(index, std::move(message), 0, 0, false, false, 0, now()));
}

// The priority flag gives the job timestamp 0, so at the head of its port it is due at once and
// sorts ahead of ports with later times. Behind a chain that ends in a packet it still waits its
// turn.
void PortScheduler::addPriorityJob(uint32_t index, std::unique_ptr<QueuedMessage> message) {
  if (!validIndex(index, "addPriorityJob")) return;
  scheduleJob(std::make_unique<Job>(index, std::move(message), 0, 0, false, true, 0, now()));
}

void PortScheduler::addJobWithMessageId(uint32_t index, std::unique_ptr<QueuedMessage> message,
                                        uint32_t id) {
  if (!validIndex(index, "addJobWithMessageId")) return;
  scheduleJob(std::make_unique<Job>(index, std::move(message), id, 0, false, false, 0, now()));
}

// A poll is a job without a message.
void PortScheduler::addPoll(uint32_t index) {
  if (!validIndex(index, "addPoll")) return;
  scheduleJob(std::make_unique<Job>(index, nullptr, 0, 0, false, false, 0, now()));
}

void PortScheduler::addPollWithMessageId(uint32_t index, uint32_t id) {
  if (!validIndex(index, "addPollWithMessageId")) return;
  scheduleJob(std::make_unique<Job>(index, nullptr, id, 0, false, false, 0, now()));
}

// A negative delay counts as 0 for the due time, but is stored as given.
void PortScheduler::addDelayedPoll(uint32_t index, int32_t delay) {
  if (!validIndex(index, "addDelayedPoll")) return;
  scheduleJob(std::make_unique<Job>(index, nullptr, 0, delay, false, false, 0, now()));
}

void PortScheduler::addPriorityPoll(uint32_t index, int32_t delay, uint64_t expiry) {
  if (!validIndex(index, "addPriorityPoll")) return;
  // One clock value serves both the expiry check and the due time. At 1000 with delay 50 the poll
  // is due at 1050; an expiry of 1200 is kept, while 900 has passed and is stored as 0.
  uint64_t t = now();
  scheduleJob(
      std::make_unique<Job>(index, nullptr, 0, delay, false, false, expiry > t ? expiry : 0, t));
}

void PortScheduler::reschedule(JobInfo&& info) {
  if (!validIndex(info.portIndex, "reschedule")) return;
  uint64_t t = now();
  // The constructor would make a priority job due at 0, so the timestamp is replaced below, before
  // the job is linked; chains sort only on insertion. hashCode keeps the value computed from the
  // first timestamp.
  auto job = std::make_unique<Job>(info.portIndex, std::move(info.message), info.messageId,
                                   info.delay, true, info.priority, info.priorityExpireTime, t);
  // However it was due before, a device that failed to open is not tried
  // again at once: that would spin the polling thread.
  job->timestamp =
      t + static_cast<uint64_t>(info.delay > kRetryDelayMs ? info.delay : kRetryDelayMs);
  scheduleJob(std::move(job));
}

void PortScheduler::scheduleJob(std::unique_ptr<Job> job) {
  {
    MutexLock hold(lock_);
    // From here the raw pointer belongs to scheduleLocked, which links the job or deletes it as a
    // redundant poll.
    scheduleLocked(job.release());
  }
  // Waiting threads may be sleeping towards a later due time, so they are woken to look at the
  // head again.
  scheduled_.notify_all();
}

void PortScheduler::scheduleLocked(Job* job) {
  Chain& port = portChains_[job->portIndex];
  if (port.empty()) {
    port.pushBack(job);
    execChain_.insert(job);
  } else if (job->rescheduled) {
    // A retry was taken from the head earlier, so it returns ahead of whatever was queued
    // meanwhile.
    putInFront(port, job);
  } else if (!job->isPoll()) {
    if (!port.last()->isPoll()) {
      port.pushBack(job);  // packets keep their order, priority or not
    } else if (job->timestamp < port.first()->timestamp) {
      // The chain ends in a poll here, which a packet may overtake: with a first job due at 500, a
      // packet stamped 200 goes in front, while one stamped 600 is sorted in behind it.
      putInFront(port, job);
    } else {
      port.insert(job);
    }
  } else {
    schedulePollLocked(job);
  }
}

// Merges the new poll with one already waiting on the port, and the survivor takes over the
// other's message id if that is not 0. The job may be deleted here, so callers must not use it
// afterwards.
void PortScheduler::schedulePollLocked(Job* job) {
  Chain& port = portChains_[job->portIndex];
  if (Job* old = port.firstPoll()) {
    // An undelayed poll replaces a delayed one even if the old one is already overdue. Otherwise
    // the earlier due time wins: against an old poll due at 600, a new one due at 550 replaces it
    // and one due at 700 is dropped.
    bool better = (job->delay <= 0 && old->delay > 0) || job->timestamp < old->timestamp;
    if (!better) {
      if (job->messageId != 0) old->messageId = job->messageId;
      delete job;
      return;
    }
    if (old->messageId != 0) job->messageId = old->messageId;
    removeJobLocked(port, old);
    // The old poll may have been the port's only job, and the steps below need a first job to
    // compare with.
    if (port.empty()) {
      port.pushBack(job);
      execChain_.insert(job);
      return;
    }
  }
  // A delayed poll is sorted in behind the first job; an undelayed one goes ahead even of waiting
  // packets.
  if (job->delay > 0 && job->timestamp >= port.first()->timestamp) {
    port.insert(job);
  } else {
    putInFront(port, job);
  }
}

// Needs a non-empty chain. The old first job leaves execChain_ before the new one enters, so the
// port keeps a single entry there. If the first was due at 100 and the new job at 130, the new one
// takes 100 and the port does not lose its place; this must happen before the insertion, which
// sorts by it.
void PortScheduler::putInFront(Chain& port, Job* job) {
  Job* first = port.first();
  execChain_.remove(first);
  // The port was due then already; a retry keeps its own later time.
  if (!job->rescheduled && first->timestamp < job->timestamp) job->timestamp = first->timestamp;
  port.pushFront(job);
  execChain_.insert(job);
}

void PortScheduler::removeJobLocked(Chain& port, Job* job) {
  // Determined before the removal, since afterwards the chain's first job is already the next one.
  // Only a first job has an entry in execChain_ to replace.
  bool wasFirst = port.first() == job;
  port.remove(job);
  if (wasFirst) {
    execChain_.remove(job);
    if (!port.empty()) execChain_.insert(port.first());
  }
  delete job;
}

// Needs a non-empty execChain_ and the lock held. The port's next job enters execChain_ with its
// own timestamp, so other ports may now come before it.
void PortScheduler::takeFirstLocked(JobInfo& info) {
  Job* job = execChain_.first();
  execChain_.remove(job);
  Chain& port = portChains_[job->portIndex];
  port.remove(job);
  if (!port.empty()) execChain_.insert(port.first());
  info.priorityExpireTime = job->priorityExpireTime;
  info.message = std::move(job->message);
  info.portIndex = job->portIndex;
  info.messageId = job->messageId;
  info.delay = job->delay;
  info.rescheduled = job->rescheduled;
  info.priority = job->priority;
  delete job;
}

bool PortScheduler::getNextJob(JobInfo& info) {
  MutexLock hold(lock_);
  for (;;) {
    // Tested before the queue, so after shutdown no further job is handed out here, even one that
    // is due.
    if (shutDown_) return false;
    Job* first = execChain_.first();
    if (first == nullptr) {
      hold.wait(scheduled_);
      continue;
    }
    uint64_t t = now();
    if (first->timestamp <= t) {
      takeFirstLocked(info);
      return true;
    }
    // A job scheduled meanwhile may be due sooner: the wait ends with it.
    uint64_t realUs = platform::env().realMicros(first->timestamp - t);
    // The head is due later than t, so the difference above cannot wrap. At least one microsecond
    // is waited when the conversion rounds down to 0. After any wake-up the loop reads the head
    // and the clock again, which also covers spurious ones.
    hold.waitFor(scheduled_, std::chrono::microseconds(realUs > 0 ? realUs : 1));
  }
}

// Never waits for a job to fall due, and does not look at shutDown_, so due jobs can still be
// taken after shutdown.
bool PortScheduler::takeDueJob(JobInfo& info) {
  MutexLock hold(lock_);
  Job* first = execChain_.first();
  if (first == nullptr || first->timestamp > now()) return false;
  takeFirstLocked(info);
  return true;
}

// The time may already have passed, and is 0 for a priority packet; with nothing queued, due is
// left unchanged.
bool PortScheduler::nextDueTime(uint64_t& due) const {
  MutexLock hold(lock_);
  if (execChain_.empty()) return false;
  due = execChain_.first()->timestamp;
  return true;
}

// Returns copies in chain order, so no job pointer is used outside the lock.
std::vector<PortScheduler::JobState> PortScheduler::portJobs(uint32_t index) const {
  std::vector<JobState> states;
  if (index >= kPorts) return states;
  MutexLock hold(lock_);
  for (const Job* job : portChains_[index].jobs()) {
    states.push_back({job->isPoll(), job->messageId, job->timestamp, job->delay,
                      job->priorityExpireTime, job->rescheduled, job->priority});
  }
  return states;
}

void PortScheduler::shutdown() {
  {
    MutexLock hold(lock_);
    // Set under the lock so that a thread in getNextJob cannot miss it between its test and its
    // wait.
    shutDown_ = true;
  }
  scheduled_.notify_all();
}

uint32_t PortScheduler::nextMessageId() {
  MutexLock hold(lock_);
  // 0 stands for no id, so it is skipped at the start and after the counter wraps: 4294967295 is
  // followed by 1.
  if (nextMessageId_ == 0) nextMessageId_ = 1;
  return nextMessageId_++;
}

void PortScheduler::registerMessageId(uint32_t index, uint32_t id) {
  if (id == 0 || !validIndex(index, "registerMessageId")) return;
  MutexLock hold(lock_);
  if (pendingIo_[index] != 0) {
    writeDiagLine("PortScheduler::registerMessageId: already has pending i/o!!!!!!!!!!!!!!");
  }
  // The new id replaces one still pending, after which completing the older id returns false.
  pendingIo_[index] = id;
}

bool PortScheduler::isPendingIo(uint32_t index, uint32_t id) const {
  // An idle port stores 0, so an id of 0 would otherwise match it.
  if (id == 0 || index >= kPorts) return false;
  MutexLock hold(lock_);
  return pendingIo_[index] == id;
}

bool PortScheduler::completePendingIo(uint32_t index, uint32_t id) {
  if (id == 0 || index >= kPorts) return false;
  MutexLock hold(lock_);
  // Comparison and clearing happen under one lock, so of two threads completing the same id only
  // one gets true.
  if (pendingIo_[index] != id) return false;
  pendingIo_[index] = 0;
  return true;
}

void PortScheduler::clearPort(uint32_t index) {
  if (!validIndex(index, "clearPort")) return;
  MutexLock hold(lock_);
  Chain& port = portChains_[index];
  // The execChain_ entry goes first, while the job it points to still exists. The port's chain is
  // replaced after the deletes because it still holds the freed pointers; all of this stays under
  // the lock.
  if (!port.empty()) execChain_.remove(port.first());
  for (Job* job : port.jobs()) delete job;
  port = Chain();
  // A completion arriving later for the old id now returns false.
  pendingIo_[index] = 0;
}

std::string PortScheduler::jobStatus(const Job& job) const {
  std::ostringstream line;
  line << "Job status portIndex " << job.portIndex << " messageId " << job.messageId << " hashCode "
       << job.hashCode << " priorityExpireTime " << job.priorityExpireTime << " timestamp "
       << job.timestamp << " Rescheduled " << (job.rescheduled ? "YES Priority " : "NO  Priority ")
       << (job.priority ? "YES" : "NO") << " Delay " << job.delay;
  // The switch to hexadecimal comes last, so the numbers before it stay decimal.
  if (job.message) line << " Message at " << std::hex << job.message.get();
  return line.str();
}

void PortScheduler::printJobs() const {
  // The lock is held through the whole printout, because jobStatus reads jobs that another thread
  // could otherwise take and delete.
  MutexLock hold(lock_);
  Diag() << "PortScheduler::printJobs() execChain has " << execChain_.count()
         << " Jobs Timestamp = " << now();
  for (const Job* job : execChain_.jobs()) writeDiagLine(jobStatus(*job));
  for (uint32_t i = 0; i < 32; ++i) {
    Diag() << "PortScheduler::printJobs() portChain  " << i << " size " << portChains_[i].count()
           << " Jobs ";
  }
}
