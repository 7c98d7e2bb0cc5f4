// The timed job queue of a server-side polling thread, over 64 server ports
// (index = port - 129). A job polls a port (no message) or sends it one
// packet (with its message). A port's jobs wait in its chain, in order; the
// first job of every port chain also sits in the execution chain, sorted by
// due time (equal times keep arrival order), so the next job to run is the
// first of the execution chain.
//
// Entry rules: a port keeps one waiting poll; a better poll (immediate where
// the old one was delayed, or due earlier) replaces it and any other is
// dropped; a packet follows packets already waiting, else overtakes a later
// poll; priority packets are due at once; a job whose device could not be
// opened goes back in front of its port, retried no sooner than
// kRetryDelayMs later.
//
// The scheduler also keeps one pending-I/O message id per port.
//
// Thread-safe: any thread schedules, clears ports and uses pending I/O;
// only the owning polling thread takes jobs. Lock order: a caller's own
// pending-I/O lock before the scheduler's lock, never after it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "matrixapp/base/Mutex.h"
#include "matrixapp/base/QueuedMessage.h"

class PortScheduler {
 public:
  static constexpr unsigned kPorts = 64;
  // A job whose device failed to open is not retried sooner than this.
  static constexpr int32_t kRetryDelayMs = 100;

  // Unit milliseconds of a monotonic clock.
  using Clock = std::function<uint64_t()>;

  class Job {
   public:
    Job(uint32_t portIndex, std::unique_ptr<QueuedMessage> message, uint32_t messageId,
        int32_t delay, bool rescheduled, bool priority, uint64_t priorityExpireTime, uint64_t now);

    bool isPoll() const { return message == nullptr; }

    std::unique_ptr<QueuedMessage> message;  // null for a poll
    uint32_t portIndex;
    uint32_t messageId;           // 0 or a pending-I/O id
    uint64_t priorityExpireTime;  // quick polling until then; 0 = none
    uint64_t timestamp;           // due time; 0 for a priority job
    bool rescheduled;
    bool priority;
    int32_t delay;      // the delay the job was made with, ms
    uint32_t hashCode;  // for the job print
  };

  // A taken job, handed to the polling thread with its message.
  struct JobInfo {
    uint64_t priorityExpireTime = 0;
    std::unique_ptr<QueuedMessage> message;
    uint32_t portIndex = 0;
    uint32_t messageId = 0;
    int32_t delay = 0;
    bool rescheduled = false;
    bool priority = false;
  };

  // What a waiting job looks like, for inspection.
  struct JobState {
    bool poll;
    uint32_t messageId;
    uint64_t due;
    int32_t delay;
    uint64_t priorityExpireTime;
    bool rescheduled;
    bool priority;
  };

  // Jobs in order; does not own them.
  class Chain {
   public:
    bool empty() const { return jobs_.empty(); }
    int32_t count() const { return static_cast<int32_t>(jobs_.size()); }
    Job* first() const { return jobs_.empty() ? nullptr : jobs_.front(); }
    Job* last() const { return jobs_.empty() ? nullptr : jobs_.back(); }
    // After the last job due no later than `job` (in front if none is).
    void insert(Job* job);
    void pushFront(Job* job) { jobs_.push_front(job); }
    void pushBack(Job* job) { jobs_.push_back(job); }
    // False (traced) when the job is not in the chain.
    bool remove(Job* job);
    Job* firstPoll() const;
    const std::list<Job*>& jobs() const { return jobs_; }

   private:
    std::list<Job*> jobs_;
  };

  // `clock` defaults to the unit's monotonic clock.
  explicit PortScheduler(Clock clock = Clock());
  // Drops every job with its message and wakes the taker.
  ~PortScheduler();
  PortScheduler(const PortScheduler&) = delete;
  PortScheduler& operator=(const PortScheduler&) = delete;

  // --- Making jobs (an index of 64 or more is refused, traced) ----------
  void addDataJob(uint32_t index, std::unique_ptr<QueuedMessage> message);
  void addPriorityJob(uint32_t index, std::unique_ptr<QueuedMessage> message);
  void addJobWithMessageId(uint32_t index, std::unique_ptr<QueuedMessage> message, uint32_t id);
  void addPoll(uint32_t index);
  void addPollWithMessageId(uint32_t index, uint32_t id);
  void addDelayedPoll(uint32_t index, int32_t delay);
  // `expiry` is dropped when already past.
  void addPriorityPoll(uint32_t index, int32_t delay, uint64_t expiry);
  // A job whose device could not be opened, back in front of its port.
  void reschedule(JobInfo&& info);

  // Blocks until a job is due and hands it over. False once shutdown().
  bool getNextJob(JobInfo& info);
  // Hands over the first job when it is due now; false otherwise.
  bool takeDueJob(JobInfo& info);
  // Due time of the next job, false when there is none.
  bool nextDueTime(uint64_t& due) const;
  // The port's waiting jobs in chain order.
  std::vector<JobState> portJobs(uint32_t index) const;
  // Makes getNextJob return false from now on.
  void shutdown();

  // --- Pending I/O -----------------------------------------------------------
  // 1, 2, ...; never 0.
  uint32_t nextMessageId();
  // Records id (not 0) as the port's pending I/O, replacing any (traced).
  void registerMessageId(uint32_t index, uint32_t id);
  bool isPendingIo(uint32_t index, uint32_t id) const;
  // Clears the port's pending I/O if it is id; true when it was.
  bool completePendingIo(uint32_t index, uint32_t id);

  // Drops every job of the port with its message and its pending I/O.
  void clearPort(uint32_t index);
  // The job lists, written whatever the debug switches.
  void printJobs() const;

  uint64_t now() const { return clock_(); }

 private:
  void scheduleJob(std::unique_ptr<Job> job);
  void scheduleLocked(Job* job) REQUIRES(lock_);
  void schedulePollLocked(Job* job) REQUIRES(lock_);
  void putInFront(Chain& port, Job* job) REQUIRES(lock_);
  void removeJobLocked(Chain& port, Job* job) REQUIRES(lock_);
  void takeFirstLocked(JobInfo& info) REQUIRES(lock_);
  bool validIndex(uint32_t index, const char* operation) const;
  std::string jobStatus(const Job& job) const;

  Clock clock_;
  Chain portChains_[kPorts] GUARDED_BY(lock_);
  Chain execChain_ GUARDED_BY(lock_);
  uint32_t nextMessageId_ GUARDED_BY(lock_) = 1;
  uint32_t pendingIo_[kPorts] GUARDED_BY(lock_) = {};
  mutable Mutex lock_;
  std::condition_variable scheduled_;
  bool shutDown_ GUARDED_BY(lock_) = false;
};
