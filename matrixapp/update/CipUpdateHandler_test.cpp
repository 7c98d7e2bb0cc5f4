// The pod update handler with its transfers, against an in-process pod
// loader: the images a pod's loader takes (order, codes, sector bytes),
// results of single and list updates, retries and time-outs, requests
// while busy and refused archives.
#include "matrixapp/update/CipUpdateHandler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "matrixapp/base/UnitClock.h"
#include "matrixapp/packets/control/Control.h"
#include "matrixapp/packets/update/SoftwareUpdateMultipleNet.h"
#include "matrixapp/packets/update/SoftwareUpdateResultNet.h"
#include "matrixapp/packets/update/SoftwareUpdateStatus.h"
#include "matrixapp/packets/update/UpdatePackets.h"
#include "matrixapp/testing/FactoryUnit.h"
#include "matrixapp/testing/ManualClock.h"
#include "matrixapp/testing/WaitUntil.h"
#include "matrixapp/update/CipTestPodLoader.h"
#include "matrixapp/update/UpdateHandler.h"
#include "platform/FaultInjector.h"

namespace cip_update_handler_test {
namespace {

using namespace cip_update_test;
using Behaviour = CipTestPodLoader::Behaviour;

constexpr PortNumber kFirstPod = 129;
constexpr PortNumber kSecondPod = 130;
constexpr PortNumber kTcp = 121;
// Never added to the database in these tests, so no updater is found for it.
const Uid kUnknownPod(0x02, 0x1A, 0x0E, 0x00, 0x09, 0x99, 0x10, 0x10);
const Uid kStation(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10);

// Durations for tests on the platform clock. The reply wait dominates a silent pod: five attempts
// of 100 ms make its update last at least half a second, which leaves time to query it while it is
// in progress.
CipUpdate::Timing fastTiming() {
  CipUpdate::Timing timing;
  timing.upgradeWaitMs = 1;
  timing.linkWaitMs = 30;
  timing.linkPollMs = 10;
  timing.replyWaitMs = 100;
  timing.bootRunMs = 2;
  timing.runMs = 1;
  return timing;
}

// Runs the real handler on two connected pods, with the loader standing in for the unit's services
// and for the pods. Requests go straight into handle(); the transfers run on the handler's
// threads, so a test has to wait for a reply or for the listener before it checks an outcome.
class CipUpdateHandlerTest : public ::testing::Test {
 protected:
  CipUpdateHandlerTest() {
    loader.answerTo(&handler);
    // The handler finds a pod's port through the database, so both pods must be connected before a
    // start.
    EXPECT_TRUE(unit.db().addConnectedCip(kFirstPod, 1, pod(kFirstPod)));
    EXPECT_TRUE(unit.db().addConnectedCip(kSecondPod, 1, pod(kSecondPod)));
  }

  Uid pod(PortNumber port) const { return loader.podOn(port); }
  std::string folderFile(const std::string& name) {
    return unit.unit().file("home/adminupgrade_user/" + name);
  }
  // Places the archive only; its members reach the folder when a start request unpacks it.
  void upload(const std::vector<ArchiveMember>& members) {
    writeFile(folderFile(CipUpdateHandler::kArchiveName), archiveOf(members));
  }

  // True means the handler took the request, not that the update worked; the result follows as a
  // reply on the TCP port.
  bool startSingle(const Uid& target) {
    SoftwareUpgradeZor request(FactoryUnit::kOwnUid, SoftwareUpdatePurpose::START_UPGRADE, target);
    request.setPort(kTcp);
    return handler.handle(request);
  }
  bool list(int32_t purpose, bool parallel, std::vector<Uid> devices = {}) {
    SoftwareUpdateMultipleNetZor request(FactoryUnit::kOwnUid, purpose, parallel,
                                         std::move(devices));
    request.setPort(kTcp);
    return handler.handle(request);
  }
  // The replies on the TCP port so far.
  std::vector<Bytes> replies() { return unit.sent.sentOn(kTcp); }
  // `count` is the total since the replies were last cleared, not the number of new ones.
  bool waitForReplies(size_t count) {
    return waitUntil([&] { return replies().size() >= count; }, 20000);
  }
  // A list update sends no reply when it ends, so its end is read from the listener.
  bool waitForEnd() {
    return waitUntil([&] { return handler.isUpdateComplete(); }, 20000);
  }
  // Result of the single update answered in reply `index`.
  int32_t singleResult(size_t index) {
    const Bytes reply = replies().at(index);
    return SoftwareUpgradeZor(reply.data(), reply.size()).purpose();
  }
  // GET_RESULTS is answered before handle() returns, so its reply sits at the index that was the
  // end of the list before. The call adds a reply of its own, which matters to tests that count
  // them.
  std::vector<SoftwareUpdateResultNet::Entry> results() {
    const size_t before = replies().size();
    EXPECT_TRUE(list(SoftwareUpdatePurpose::GET_RESULTS, false));
    const Bytes reply = replies().at(before);
    return SoftwareUpdateResultNetZor(reply.data(), reply.size()).entries();
  }
  size_t upgradeCommands(PortNumber port) { return unit.sent.sentOn(port).size(); }

  // The order of these three matters: the handler is destroyed first and waits for its threads,
  // which still use the loader and the unit.
  FactoryUnit unit{registerUpdatePackets};
  CipTestPodLoader loader;
  CipUpdateHandler handler{FactoryUnit::kServerPorts, loader, UnitClock::platform(), fastTiming()};
};

// In sectors of 128 bytes: 300 is two full ones and 44 bytes, 256 is exactly two, so sector 2
// already lies past the end, and 1 is a single sector that is nearly all padding.
const Bytes kBoot = imageOf(300, 1);  // a short last sector
const Bytes kApp = imageOf(256, 2);   // whole sectors only
const Bytes kFpga = imageOf(1, 3);

TEST_F(CipUpdateHandlerTest, ASinglePodTakesEveryImageInOrderAndTheUpdateSucceeds) {
  // The archive order differs on purpose from the order expected at the pod, which is boot loader,
  // application, FPGA image whatever the archive says.
  upload({{"cipapp", kApp}, {"cipfpga", kFpga}, {"cipboot", kBoot}});
  ASSERT_TRUE(startSingle(pod(kFirstPod)));
  ASSERT_TRUE(waitForReplies(1));
  EXPECT_EQ(singleResult(0), SoftwareUpdatePurpose::SUCCESS);
  EXPECT_TRUE(handler.isUpdateComplete());

  const std::vector<LoadedImage> images = loader.images(kFirstPod);
  ASSERT_EQ(images.size(), 3u);
  // The boot loader and the application share the codes 17 and 18; the FPGA image has its own
  // pair, 26 and 27.
  const struct {
    int32_t init, download;
    Bytes file;
  } expected[] = {{17, 18, kBoot}, {17, 18, kApp}, {26, 27, kFpga}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(images[i].initScp, expected[i].init);
    EXPECT_EQ(images[i].downloadScp, expected[i].download);
    EXPECT_EQ(images[i].bytes, padded(expected[i].file));
  }
  // There is no run between the application's init17 and init26: the application is not the last
  // file here, so it is not started on its own.
  EXPECT_EQ(loader.events(kFirstPod), "down scan-off init17 run init17 init26 run up scan-on ")
      << "the boot loader runs at its end, the last file at the end";
  // Wire forms: init, sector 2 of the boot loader (44 bytes, then 0xFF), run.
  const std::vector<Bytes> messages = loader.messages(kFirstPod);
  // The last byte, 0x11, is init code 17.
  EXPECT_EQ(messages.front(), (Bytes{0x70, 0x70, 0x06, 0x06, 0x01, 0x00, 0x00, 0x01, 0x11}));
  // Message 0 is the init and messages 1 to 3 are sectors 0 to 2, which makes message 4 the run.
  const Bytes& third = messages.at(3);
  ASSERT_EQ(third.size(), 139u);
  // The header ends with download code 18 (0x12) and the sector number in two bytes, high byte
  // first; 11 header bytes and 128 data bytes give the 139.
  EXPECT_EQ(Bytes(third.begin(), third.begin() + 11),
            (Bytes{0x70, 0x70, 0x88, 0x06, 0x01, 0x00, 0x00, 0x83, 0x12, 0x00, 0x02}));
  // The file's last 44 bytes fill positions 11 to 54, and the remaining 139 - 55 = 84 bytes are
  // padding.
  EXPECT_EQ(Bytes(third.begin() + 11, third.begin() + 55), Bytes(kBoot.begin() + 256, kBoot.end()));
  EXPECT_EQ(Bytes(third.begin() + 55, third.end()), Bytes(84, 0xFF));
  EXPECT_EQ(messages.at(4), (Bytes{0x70, 0x70, 0x06, 0x06, 0x01, 0x00, 0x00, 0x01, 0x14}));
  // UPGRADE FIRMWARE before, System GET INFO after.
  const std::vector<Bytes> commands = unit.sent.sentOn(kFirstPod);
  // Just these two commands leave through the unit's sender; the transfer messages go through the
  // loader and are not counted here.
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0][3], 0x45);
  EXPECT_EQ(commands[0][20], 18);
}

TEST_F(CipUpdateHandlerTest, AParallelListUpdatesBothPodsAndReportsAllOk) {
  upload({{"cipapp", kApp}, {"cipboot", kBoot}});
  ASSERT_TRUE(list(SoftwareUpdatePurpose::START_UPGRADE, true, {pod(kFirstPod), pod(kSecondPod)}));
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(replies().at(0)[20], SoftwareUpdatePurpose::UPGRADE_STARTED);
  for (PortNumber port : {kFirstPod, kSecondPod}) {
    const std::vector<LoadedImage> images = loader.images(port);
    ASSERT_EQ(images.size(), 2u) << port;
    EXPECT_EQ(images[0].bytes, padded(kBoot));
    EXPECT_EQ(images[1].bytes, padded(kApp));
    // The application is the last file of this archive, so this time it is run.
    EXPECT_TRUE(images[1].run);
  }
  // Must come before the next check: it sends the request whose reply is then the last one.
  EXPECT_TRUE(results().empty());
  EXPECT_EQ(replies().back()[20], 1) << "all OK";
}

TEST_F(CipUpdateHandlerTest, ASequentialListUpdatesOnePodAfterTheOther) {
  upload({{"cipapp", kApp}});
  ASSERT_TRUE(list(SoftwareUpdatePurpose::START_UPGRADE, false, {pod(kFirstPod), pod(kSecondPod)}));
  ASSERT_TRUE(waitForEnd());
  // waitForEnd() watches the listener alone; the join also waits for the list thread, so nothing
  // runs any more when images and results are read.
  handler.sequentialUpdateThread().join();
  EXPECT_EQ(loader.images(kFirstPod).size(), 1u);
  EXPECT_EQ(loader.images(kSecondPod).size(), 1u);
  EXPECT_TRUE(results().empty());
}

// One pod's update that fails, by what the pod or the unit does.
struct FailureCase {
  const char* name;
  // A plain function pointer, so the lambdas below can't capture; what they need comes in as
  // arguments.
  void (*arrange)(CipTestPodLoader& loader, platform::TestUnit& unit);
  int32_t result;
  size_t upgradeCommands;  // attempts made
};

void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.name; }

class CipUpdateFailureTest : public CipUpdateHandlerTest,
                             public ::testing::WithParamInterface<FailureCase> {};

// Runs one single update per case and checks the code answered, the number of attempts and that
// the pod was never told to run the broken image.
TEST_P(CipUpdateFailureTest, ThePodFailsWithItsCodeAfterItsAttempts) {
  upload({{"cipapp", kApp}});
  GetParam().arrange(loader, unit.unit());
  ASSERT_TRUE(startSingle(pod(kFirstPod)));
  ASSERT_TRUE(waitForReplies(1));
  EXPECT_EQ(singleResult(0), GetParam().result);
  const std::vector<Bytes> commands = unit.sent.sentOn(kFirstPod);
  size_t upgrades = 0;
  // Other commands share the pod's port, such as the request for system information, so the
  // upgrade command is picked out by its type and code bytes.
  for (const Bytes& command : commands) upgrades += command[3] == 0x45 && command[20] == 18;
  EXPECT_EQ(upgrades, GetParam().upgradeCommands);
  EXPECT_EQ(loader.events(kFirstPod).find("run"), std::string::npos) << "a failed file is not run";
  EXPECT_TRUE(handler.isUpdateComplete());
}

// Five upgrade commands mean that all kAttempts were used. A rejection stops after one, and a
// failure to switch scanning comes before the first command, hence 0.
INSTANTIATE_TEST_SUITE_P(
    Pods, CipUpdateFailureTest,
    ::testing::Values(
        FailureCase{"Silent",
                    [](CipTestPodLoader& loader, platform::TestUnit&) {
                      // No sector request ever arrives, so each attempt ends when the reply wait
                      // runs out.
                      loader.set(kFirstPod, Behaviour::kSilent);
                    },
                    SoftwareUpdatePurpose::NO_RESPONSE_FROM_CIP, 5},
        FailureCase{"RejectsWithoutRetry",
                    [](CipTestPodLoader& loader, platform::TestUnit&) {
                      loader.set(kFirstPod, Behaviour::kReject);
                    },
                    SoftwareUpdatePurpose::INVALID_UPDATE_FILE, 1},
        FailureCase{
            "NotBackAfterTheUpgradeCommand",
            [](CipTestPodLoader& loader, platform::TestUnit&) { loader.stayAway(kFirstPod); },
            SoftwareUpdatePurpose::CIP_DATALINK_DOWN, 5},
        FailureCase{"AsksForOneSectorOverAndOver",
                    [](CipTestPodLoader& loader, platform::TestUnit&) {
                      // The attempt ends through the repeat limit, not a time-out, since the pod
                      // keeps answering.
                      loader.set(kFirstPod, Behaviour::kRepeat);
                    },
                    SoftwareUpdatePurpose::CIP_UPDATE_FAILED, 5},
        FailureCase{"AsksPastTheEndAfterTheFirstSector",
                    [](CipTestPodLoader& loader, platform::TestUnit&) {
                      // The application has two sectors and just one went out, so a request past
                      // the end counts as a failure and not as the end of the file.
                      loader.set(kFirstPod, Behaviour::kPastTheEnd);
                    },
                    SoftwareUpdatePurpose::CIP_UPDATE_FAILED, 5},
        FailureCase{"ScanningCannotBeSwitched",
                    [](CipTestPodLoader& loader, platform::TestUnit&) { loader.failScanSwitch(); },
                    SoftwareUpdatePurpose::CIP_UPDATE_FAILED, 0},
        FailureCase{"ImageUnreadableMidway",
                    [](CipTestPodLoader&, platform::TestUnit& unit) {
                      // The fault hits reads of the unpacked file. A read error has the same code
                      // as a file that can't be opened, and it is tried again like other failed
                      // attempts.
                      unit.faults().add({platform::FaultOp::Read, "/home/adminupgrade_user/cipapp",
                                         0, 1, -1, EIO});
                    },
                    SoftwareUpdatePurpose::FAILED_TO_OPEN_FILE, 5}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// The limit kMaxRepeats is 10, yet twelve copies go out in each attempt: the first one and eleven
// repeats. With the init that makes 13 messages an attempt, 65 in all.
TEST_F(CipUpdateHandlerTest, APodAskingForOneSectorGetsItTwelveTimesPerAttempt) {
  upload({{"cipapp", kApp}});
  loader.set(kFirstPod, Behaviour::kRepeat);
  ASSERT_TRUE(startSingle(pod(kFirstPod)));
  ASSERT_TRUE(waitForReplies(1));
  EXPECT_EQ(loader.messages(kFirstPod).size(), 5u * (1 + 12)) << "init and 12 sectors, 5 times";
}

// Both updates use the same CipUpdate. If the rejection of the first were still noted, the second
// would end with INVALID_UPDATE_FILE instead of running into its time-outs.
TEST_F(CipUpdateHandlerTest, ARejectionEndsOnlyItsOwnUpdate) {
  upload({{"cipapp", kApp}});
  loader.set(kFirstPod, Behaviour::kReject);
  ASSERT_TRUE(startSingle(pod(kFirstPod)));
  ASSERT_TRUE(waitForReplies(1));
  loader.set(kFirstPod, Behaviour::kSilent);
  // Uploaded again so that the second start does not depend on what the first left in the folder.
  upload({{"cipapp", kApp}});
  ASSERT_TRUE(startSingle(pod(kFirstPod)));
  ASSERT_TRUE(waitForReplies(2));
  EXPECT_EQ(singleResult(1), SoftwareUpdatePurpose::NO_RESPONSE_FROM_CIP);
}

TEST_F(CipUpdateHandlerTest, ARefusedArchiveFailsWithoutLookingAtFilesLeftInTheFolder) {
  // On its own this file is a valid set, so the handler would start an update if it looked at the
  // folder after refusing the archive.
  writeFile(folderFile("cipapp"), kApp);  // left from before
  const struct {
    const char* name;
    Bytes archive;
  } archives[] = {
      {"climbs out", archiveOf({{"../cipapp", kApp}})},
      {"a link", archiveOf({{"cipapp", {}, '2'}})},
      {"truncated",
       [] {
         Bytes cut = archiveOf({{"cipapp", kApp}});
         // A tar header takes 512 bytes, so 188 of the member's 256 data bytes are left.
         cut.resize(700);
         return cut;
       }()},
  };
  size_t replied = 0;
  for (const auto& archive : archives) {
    SCOPED_TRACE(archive.name);
    writeFile(folderFile(CipUpdateHandler::kArchiveName), archive.archive);
    ASSERT_TRUE(startSingle(pod(kFirstPod)));
    ASSERT_TRUE(waitForReplies(++replied));
    EXPECT_EQ(singleResult(replied - 1), SoftwareUpdatePurpose::FAILED_TO_OPEN_FILE);
  }
  // Not even the upgrade command was sent, so the pods stay in their normal operation.
  EXPECT_TRUE(unit.sent.sentOn(kFirstPod).empty());
  EXPECT_TRUE(loader.messages(kFirstPod).empty());
}

TEST_F(CipUpdateHandlerTest, ARefusedArchiveFailsEveryListedPod) {
  // The member's absolute path is what gets this archive refused.
  writeFile(folderFile(CipUpdateHandler::kArchiveName), archiveOf({{"/cipapp", kApp}}));
  ASSERT_TRUE(list(SoftwareUpdatePurpose::START_UPGRADE, true,
                   {pod(kFirstPod), kUnknownPod, pod(kSecondPod)}));
  // No wait is needed: with a refused archive the list fails inside handle(), without a thread.
  EXPECT_TRUE(handler.isUpdateComplete());
  const std::vector<SoftwareUpdateResultNet::Entry> failed = results();
  ASSERT_EQ(failed.size(), 3u);
  EXPECT_EQ(failed[0].device, pod(kFirstPod));
  EXPECT_EQ(failed[0].failCode, SoftwareUpdateFailCode::FAILED_TO_OPEN_FILE);
  EXPECT_EQ(failed[1].device, pod(kSecondPod));
  EXPECT_EQ(failed[1].failCode, SoftwareUpdateFailCode::FAILED_TO_OPEN_FILE);
  // Listed second but reported last: pods with an updater come first, followed by the devices that
  // were not found.
  EXPECT_EQ(failed[2].device, kUnknownPod);
  EXPECT_EQ(failed[2].failCode, SoftwareUpdateFailCode::NOT_FOUND);
}

TEST_F(CipUpdateHandlerTest, APodFileTooLargeForTheLoaderIsRefused) {
  upload({{"cipapp", kApp}});
  writeFile(folderFile("cipboot"), {});
  // Sector numbers have two bytes, 0 to 65535, so a loader can take at most 65536 * 128 = 8388608
  // bytes; this file is one byte longer. Truncating upwards sets the size without writing the
  // data.
  ASSERT_EQ(::truncate(folderFile("cipboot").c_str(), 65536 * 128 + 1), 0);
  // The archive holds only the application; the large boot loader lies beside it.
  ASSERT_TRUE(startSingle(pod(kFirstPod)));
  ASSERT_TRUE(waitForReplies(1));
  EXPECT_EQ(singleResult(0), SoftwareUpdatePurpose::FAILED_TO_OPEN_FILE);
  EXPECT_TRUE(loader.messages(kFirstPod).empty());
}

// A request while an update runs is refused and leaves that update alone:
// the listener, the mode and the uploaded files stay its own, and it ends
// with its own result. The pod under way is held in its first sector.
TEST_F(CipUpdateHandlerTest, ASecondRequestWhileBusyIsRefusedAndTheRunningUpdateGoesOn) {
  // While a single update runs, the status names the pod's port; for a parallel list it reports
  // port 0.
  const struct {
    const char* name;
    UpdateMode mode;
    PortNumber statusPort;
  } runs[] = {{"single", UpdateMode::SINGLE, kFirstPod}, {"list", UpdateMode::PARALLEL, 0}};
  SoftwareUpdateStatusZor status(FactoryUnit::kOwnUid, 2, 0, 0);
  status.setPort(kTcp);
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    upload({{"cipapp", kApp}});
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    // Holds the pod's sector request until the promise is set. The wait is bounded, and leaving
    // the test early destroys the promise, which also makes the future ready, so a failed
    // assertion can't hang the update.
    loader.answerThrough([&, released](const Bytes& bytes, PortNumber port) {
      released.wait_for(std::chrono::seconds(20));
      TransferSendZor request(bytes.data(), bytes.size());
      // The handler picks the updater by port, and the port is not part of the bytes.
      request.setPort(port);
      handler.handle(request);
    });
    // The loader keeps its messages from the run before, so the new init is recognised by growth
    // over this count.
    const size_t inits = loader.messages(kFirstPod).size();
    unit.sent.clear();
    ASSERT_TRUE(run.mode == UpdateMode::SINGLE
                    ? startSingle(pod(kFirstPod))
                    : list(SoftwareUpdatePurpose::START_UPGRADE, true, {pod(kFirstPod)}));
    ASSERT_TRUE(waitUntil([&] { return loader.messages(kFirstPod).size() > inits; }));
    // 0 for the single update and 1 for the list, whose start has already been answered.
    const size_t before = replies().size();

    ASSERT_TRUE(handler.handle(status));
    ASSERT_TRUE(startSingle(pod(kSecondPod)));
    ASSERT_TRUE(list(SoftwareUpdatePurpose::START_UPGRADE, false, {pod(kSecondPod)}));
    std::vector<Bytes> answers = replies();
    // One answer each for the status, the refused single request and the refused list, all sent
    // before handle() returned.
    ASSERT_EQ(answers.size(), before + 3);
    EXPECT_LT(answers[before][21], 100);
    EXPECT_EQ(answers[before][22], run.statusPort) << "the update under way";
    const SoftwareUpgradeZor refused(answers[before + 1].data(), answers[before + 1].size());
    EXPECT_EQ(refused.target(), pod(kSecondPod));
    EXPECT_EQ(refused.purpose(), SoftwareUpdatePurpose::CIP_UPDATE_FAILED);
    EXPECT_EQ(answers[before + 2][20], SoftwareUpdatePurpose::BUSY);
    EXPECT_FALSE(handler.isUpdateComplete());
    {
      std::lock_guard<std::mutex> hold(UpdateHandlerBase::updateLock());
      // A refusal that ended the update on its way out would have cleared the mode of the running
      // one.
      EXPECT_EQ(UpdateHandlerBase::mode(), run.mode);
    }
    EXPECT_EQ(::access(folderFile("cipapp").c_str(), F_OK), 0) << "the update's file stays";

    release.set_value();
    // Waits for the mode and not for 100 %, since the next round's start is refused as long as a
    // mode is set.
    ASSERT_TRUE(waitUntil([] {
      std::lock_guard<std::mutex> hold(UpdateHandlerBase::updateLock());
      return UpdateHandlerBase::mode() == UpdateMode::NONE;
    }));
    if (run.mode == UpdateMode::SINGLE) {
      // The fourth reply after `before` is the held update's own result, following the three
      // answers above.
      ASSERT_TRUE(waitForReplies(before + 4));
      EXPECT_EQ(singleResult(before + 3), SoftwareUpdatePurpose::SUCCESS);
    }
    EXPECT_TRUE(results().empty()) << "all OK";
    // The loader's images add up over both rounds, so the last one belongs to this round.
    EXPECT_EQ(loader.images(kFirstPod).back().bytes, padded(kApp));
    EXPECT_TRUE(loader.messages(kSecondPod).empty());
    EXPECT_TRUE(unit.sent.sentOn(kSecondPod).empty());
  }
  EXPECT_NE(::access(folderFile("cipapp").c_str(), F_OK), 0) << "the list's own end empties it";
}

TEST_F(CipUpdateHandlerTest, ResultsListPodsInProgressThenThoseThatFailed) {
  upload({{"cipapp", kApp}});
  // A silent pod takes all its attempts, which keeps it in progress while the first query is made.
  loader.set(kSecondPod, Behaviour::kSilent);
  ASSERT_TRUE(list(SoftwareUpdatePurpose::START_UPGRADE, true, {pod(kFirstPod), pod(kSecondPod)}));
  std::vector<SoftwareUpdateResultNet::Entry> running = results();
  ASSERT_FALSE(running.empty());
  // The first pod may or may not have finished by now, so only the last entry, the second pod's,
  // can be relied on.
  EXPECT_EQ(running.back().device, pod(kSecondPod));
  EXPECT_EQ(running.back().failCode, SoftwareUpdateFailCode::IN_PROGRESS);
  ASSERT_TRUE(waitForEnd());
  const std::vector<SoftwareUpdateResultNet::Entry> failed = results();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].device, pod(kSecondPod));
  EXPECT_EQ(failed[0].failCode, SoftwareUpdateFailCode::NO_RESPONSE_FROM_CIP);
}

// The unknown pod can't start, and that ends the list before the second pod gets its turn. The
// second pod was marked already and keeps the UNKNOWN_ERROR it was given then, so it is not
// mistaken for a success.
TEST_F(CipUpdateHandlerTest, AListedPodThatNeverRanIsNoSuccess) {
  upload({{"cipapp", kApp}});
  ASSERT_TRUE(list(SoftwareUpdatePurpose::START_UPGRADE, true,
                   {pod(kFirstPod), kUnknownPod, pod(kSecondPod)}));
  EXPECT_TRUE(handler.isUpdateComplete()) << "the unknown pod ended the list";
  const std::vector<SoftwareUpdateResultNet::Entry> failed = results();
  bool secondFailed = false;
  bool unknownFailed = false;
  // The first pod's update was already started and its outcome depends on timing, so the number of
  // entries is not checked.
  for (const auto& entry : failed) {
    secondFailed |=
        entry.device == pod(kSecondPod) && entry.failCode == SoftwareUpdateFailCode::UNKNOWN_ERROR;
    unknownFailed |=
        entry.device == kUnknownPod && entry.failCode == SoftwareUpdateFailCode::NOT_FOUND;
  }
  EXPECT_TRUE(secondFailed);
  EXPECT_TRUE(unknownFailed);
}

TEST_F(CipUpdateHandlerTest, RequestsNotForPodsAreLeftToTheNextHandler) {
  EXPECT_FALSE(startSingle(kStation));
  // The station comes first, so the whole list is declined although a pod follows.
  EXPECT_FALSE(list(SoftwareUpdatePurpose::START_UPGRADE, true, {kStation, pod(kFirstPod)}));
  // The transfer type is right but the code is not SECTOR_DONE, so the packet is not a sector
  // request.
  TransferSendZor otherCode(TransferType::FIRMWARE, 0, {3, ScpCode::DOWNLOAD, 0, 0});
  otherCode.setPort(kFirstPod);
  EXPECT_FALSE(handler.handle(otherCode));
  TransferSendZor outside(TransferType::FIRMWARE, 0, {3, ScpCode::SECTOR_DONE, 0, 0});
  // Beyond every possible updater: 64 ports from 129 on end at 192.
  outside.setPort(200);
  EXPECT_TRUE(handler.handle(outside)) << "logged and dropped";
  // A declined request must not be answered here, or the requester would hear from two handlers.
  EXPECT_TRUE(replies().empty());
}

// The waits of an update go by the unit's clock: a silent pod fails only
// once five attempts of 10 s and 6 s of unit time have passed.
TEST(CipUpdateTimeTest, WaitsAreBoundInUnitTime) {
  FactoryUnit unit{registerUpdatePackets};
  CipTestPodLoader loader;
  // Declared before the handler, which keeps a reference to it and must be destroyed first.
  ManualClock clock;
  CipUpdateHandler handler{FactoryUnit::kServerPorts, loader, clock};
  loader.answerTo(&handler);
  ASSERT_TRUE(unit.db().addConnectedCip(kFirstPod, 1, loader.podOn(kFirstPod)));
  writeFile(unit.unit().file("home/adminupgrade_user/cipupdate.tar"),
            archiveOf({{"cipapp", kApp}}));
  loader.set(kFirstPod, Behaviour::kSilent);
  SoftwareUpgradeZor request(FactoryUnit::kOwnUid, SoftwareUpdatePurpose::START_UPGRADE,
                             loader.podOn(kFirstPod));
  request.setPort(kTcp);
  ASSERT_TRUE(handler.handle(request));

  constexpr uint64_t kAttemptMs = 10000 + 6000;
  const auto answered = [&] { return !unit.sent.sentOn(kTcp).empty(); };
  uint64_t answeredAtMs = 0;
  // At most 20000 * 50 ms = 1000 s of unit time, far more than the 80 s needed, so an update that
  // never ends fails the test instead of hanging it.
  for (int step = 0; step < 20000 && answeredAtMs == 0; ++step) {
    // The clock moves in this loop alone, so this is the unit time at which the reply is first
    // seen; 0 stands for not yet.
    const uint64_t before = clock.nowMs();
    if (answered()) answeredAtMs = before;
    clock.advance(50);
    // Gives the update's thread real time to notice each step; without it the clock would run far
    // ahead of the thread.
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  ASSERT_TRUE(answered());
  const Bytes reply = unit.sent.sentOn(kTcp).front();
  EXPECT_EQ(reply[20], SoftwareUpdatePurpose::NO_RESPONSE_FROM_CIP);
  // 5 * (10000 + 6000) = 80000 ms: the upgrade wait and the reply wait of each attempt.
  EXPECT_GE(answeredAtMs, 5 * kAttemptMs) << "not before all waits ran out";
}

// The pods' packets as the unit receives them: through the packet factory
// to the update coordinator, which hands them to the pod handler.
TEST_F(CipUpdateHandlerTest, PodPacketsTakeThePathOfReceivedPackets) {
  ManualClock clock;
  UpdateHandler coordinator(clock, {&handler});
  // Makes the coordinator the receiver of update packets, so what goes in through unit.receive()
  // ends up there.
  ScopedInstall<UpdateActions> installed(&coordinator);
  std::mutex dispatch;  // one received packet at a time, as on the dispatch thread
  // The loader's answers go in as raw bytes, so parsing and routing are tested along with the
  // handler.
  loader.answerThrough([&](const Bytes& bytes, PortNumber port) {
    std::lock_guard<std::mutex> hold(dispatch);
    unit.receive(bytes, port);
  });
  loader.set(kSecondPod, Behaviour::kReject);
  const auto fromManagement = [&](UidPacket& request) {
    request.setPort(kTcp);
    // Management requests take the same lock as the pods' packets, as both would arrive on one
    // thread.
    std::lock_guard<std::mutex> hold(dispatch);
    EXPECT_TRUE(coordinator.handle(request));
  };
  // The upload is framed by the two control requests, as the coordinator sees it when a management
  // application uploads an archive.
  ControlZor startFtp(FactoryUnit::kOwnUid, 145);
  fromManagement(startFtp);
  upload({{"cipapp", kApp}});
  ControlZor stopFtp(FactoryUnit::kOwnUid, 147);
  fromManagement(stopFtp);
  SoftwareUpdateMultipleNetZor start(FactoryUnit::kOwnUid, SoftwareUpdatePurpose::START_UPGRADE,
                                     true, {pod(kFirstPod), pod(kSecondPod)});
  fromManagement(start);
  EXPECT_EQ(coordinator.state(), UpdateHandlerState::IN_PROGRESS);
  ASSERT_TRUE(waitForEnd());

  ASSERT_EQ(loader.images(kFirstPod).size(), 1u);
  EXPECT_EQ(loader.images(kFirstPod)[0].bytes, padded(kApp));
  // A rejection is not tried again, so no second init follows.
  EXPECT_EQ(loader.messages(kSecondPod).size(), 1u) << "the rejected init only";
  SoftwareUpdateMultipleNetZor getResults(FactoryUnit::kOwnUid, SoftwareUpdatePurpose::GET_RESULTS,
                                          true);
  fromManagement(getResults);
  // The results are answered within the call above, so the last reply is theirs; the pod that
  // succeeded is not listed.
  const Bytes reply = replies().back();
  const std::vector<SoftwareUpdateResultNet::Entry> failed =
      SoftwareUpdateResultNetZor(reply.data(), reply.size()).entries();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].device, pod(kSecondPod));
  EXPECT_EQ(failed[0].failCode, SoftwareUpdateFailCode::INVALID_UPDATE_FILE);
}

}  // namespace
}  // namespace cip_update_handler_test
