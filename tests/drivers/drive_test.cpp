// The drive's Modbus RTU master: its frames, checked against libmodbus acting as the drive on
// the other end of a pseudo-terminal bridge, and its reading rules against scripted replies.
#include "drivers/drive.h"
#include "raw_peer.h"

#include <gtest/gtest.h>
#include <modbus/modbus.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <optional>

namespace veltron::testing {
namespace {

using drivers::DriveLink;

TEST(DriveFrame, RequestsOfBothModels) {
    EXPECT_EQ(drivers::modbusFrame(1, drivers::writeRegisterData(4, 5000)),
              (Bytes{0x01, 0x06, 0x00, 0x04, 0x13, 0x88, 0xC5, 0x5D}));
    const auto m1 = drivers::frequencyWrites(1, 50.0);
    ASSERT_TRUE(m1);
    ASSERT_EQ(m1->size(), 3U);
    EXPECT_EQ((*m1)[0].reg, 6101);
    EXPECT_EQ((*m1)[0].value, 10);
    EXPECT_EQ((*m1)[1].reg, 6102);
    EXPECT_EQ((*m1)[2].reg, 5);
    EXPECT_EQ((*m1)[2].value, 5000);
    const auto m2 = drivers::frequencyWrites(2, 2.5); // halves to even
    ASSERT_TRUE(m2);
    EXPECT_EQ((*m2)[0].value, 2);
    // Values that would be cut to 16 bits, negative or not finite values, other models.
    EXPECT_FALSE(drivers::frequencyWrites(1, 5000.0)); // 500000 would go out as 41248
    EXPECT_FALSE(drivers::frequencyWrites(2, 65536.0));
    EXPECT_FALSE(drivers::frequencyWrites(2, -1.0));
    EXPECT_FALSE(drivers::frequencyWrites(2, std::nan("")));
    EXPECT_FALSE(drivers::frequencyWrites(3, 10.0));
}

TEST(DriveFrame, ReaderTakesOnlyWaitingBytes) {
    const Bytes queued{1, 6, 0, 4, 0x13};
    std::size_t at = 0;
    const auto next = [&](std::uint8_t& b) {
        if (at >= queued.size()) {
            return false;
        }
        b = queued[at++];
        return true;
    };
    const auto w = drivers::readDriveAnswer(true, next);
    EXPECT_EQ(w.count, 0); // fewer than 8 bytes
    EXPECT_EQ(w.completionCode, 15);
    EXPECT_EQ(w.text, "01 06 00 04 13 ");
    at = 0;
    const auto r = drivers::readDriveAnswer(false, next);
    EXPECT_EQ(r.count, 5);
}

TEST(DriveFrame, AWriteIsConfirmedOnlyByItsEchoAndAnExceptionIsNoReply) {
    const Bytes request = drivers::modbusFrame(1, drivers::writeRegisterData(5, 1));
    Bytes otherValue = drivers::modbusFrame(1, drivers::writeRegisterData(5, 2));
    Bytes badCrc = request;
    badCrc[7] ^= 0x01;
    const Bytes exception = drivers::modbusFrame(1, Bytes{0x86, 0x02});
    ASSERT_EQ(exception.size(), 5U);
    struct Case {
        const char* what;
        Bytes answer;
        bool echoed;
        bool exception;
    } cases[] = {
        {"echo", request, true, false},
        {"another value", otherValue, false, false},
        {"wrong CRC", badCrc, false, false},
        {"cut short", Bytes(request.begin(), request.begin() + 7), false, false},
        {"one byte more",
         [&] {
             Bytes b = request;
             b.push_back(0);
             return b;
         }(),
         false, false},
        {"exception reply", exception, false, true},
        {"read exception", drivers::modbusFrame(1, Bytes{0x84, 0x02}), false, true},
        {"register reply", {0x01, 0x04, 0x02, 0x00, 0x10, 0xB9, 0x3C}, false, false},
        {"nothing", {}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drivers::writeEchoed(request, c.answer), c.echoed) << c.what;
        EXPECT_EQ(drivers::isExceptionReply(c.answer), c.exception) << c.what;
    }
}

class DriveLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("veltron-drive-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        ::setenv("VELTRON_DEVDIR", dir_.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
};

// The driver sleeps 25 ms after each request and then takes only the bytes already queued.
// Here that sleep ends on the event it stands for: the peer has answered the request just
// written and the whole answer waits in the port's receive queue, so a late answer on a
// loaded machine cannot pass for a short one. A silent peer has recorded the request and
// sends nothing, so the driver deterministically finds nothing. The check's 300 ms pauses
// pass at once.
template <typename Peer>
class AnswerWindow {
public:
    AnswerWindow(const Peer& peer, const RawPty& port) : peer_(peer), port_(port) {}
    DriveLink::SleepMs sleep() {
        return [this](int ms) {
            if (ms != kCheckPauseMs) {
                awaitAnswer();
            }
        };
    }

private:
    static constexpr int kCheckPauseMs = 300;

    void awaitAnswer() {
        ++requests_;
        const std::optional<std::size_t> size = peer_.waitForAnswer(requests_);
        ASSERT_TRUE(size) << "request " << requests_ << " was not answered";
        EXPECT_TRUE(port_.waitForQueued(*size)) << "answer " << requests_ << " of " << *size << " bytes not queued";
    }

    const Peer& peer_;
    const RawPty& port_;
    std::size_t requests_ = 0; // requests of every link sharing the peer
};

// libmodbus as the drive: slave 1 on one end of the bridge.
class ModbusDrive {
public:
    explicit ModbusDrive(const std::string& device) {
        ctx_ = modbus_new_rtu(device.c_str(), 9600, 'N', 8, 2);
        modbus_set_slave(ctx_, 1);
        map_ = modbus_mapping_new(0, 0, 7000, 32);
        map_->tab_input_registers[0x0E] = 321;
        connected_ = modbus_connect(ctx_) == 0;
        // The indication time-out only paces the checks of stop_. The byte time-out ends a
        // frame that stops half-way; the master writes its frames byte by byte through the
        // bridge, so on a loaded machine a gap between two bytes must not end the frame.
        modbus_set_indication_timeout(ctx_, 0, 20000);
        modbus_set_byte_timeout(ctx_, 10, 0);
        thread_ = std::thread([this] { run(); });
    }
    ~ModbusDrive() {
        stop_ = true;
        thread_.join();
        modbus_close(ctx_);
        modbus_mapping_free(map_);
        modbus_free(ctx_);
    }
    bool connected() const { return connected_; }
    std::uint16_t holding(int reg) const {
        std::lock_guard lock(mutex_);
        return map_->tab_registers[reg];
    }
    std::vector<Bytes> queries() const {
        std::lock_guard lock(mutex_);
        return queries_;
    }
    // Waits until the n-th query (from 1) has been answered and returns the size of the
    // reply; nothing when it does not come or libmodbus could not send it.
    std::optional<std::size_t> waitForAnswer(std::size_t n) const {
        std::unique_lock lock(mutex_);
        if (n == 0 || !answered_.wait_for(lock, kPeerWaitLimit, [&] { return replySizes_.size() >= n; }) ||
            replySizes_[n - 1] < 0) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(replySizes_[n - 1]);
    }

private:
    void run() {
        std::uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        while (!stop_) {
            const int rc = modbus_receive(ctx_, query);
            if (rc > 0) {
                {
                    std::lock_guard lock(mutex_);
                    queries_.emplace_back(query, query + rc);
                    replySizes_.push_back(modbus_reply(ctx_, query, rc, map_));
                }
                answered_.notify_all();
            }
        }
    }

    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* map_ = nullptr;
    bool connected_ = false;
    mutable std::mutex mutex_;
    mutable std::condition_variable answered_;
    std::vector<Bytes> queries_;
    std::vector<int> replySizes_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(DriveLinkTest, LibmodbusDriveAcceptsOurFramesAndWeReadItsReplies) {
    Bridge bridge;
    ModbusDrive drive(bridge.a().path());
    ASSERT_TRUE(drive.connected());
    bridge.b().link(dir_, 7);
    AnswerWindow window(drive, bridge.b());

    DriveLink model2(7, 9600, 2, window.sleep());
    ASSERT_TRUE(model2.open());
    ASSERT_TRUE(model2.setFrequency(5000));
    EXPECT_EQ(drive.holding(4), 5000);
    ASSERT_FALSE(drive.queries().empty());
    EXPECT_EQ(drive.queries().back(), (Bytes{0x01, 0x06, 0x00, 0x04, 0x13, 0x88, 0xC5, 0x5D}));
    // The drive echoes a register write: all 8 bytes read back.
    EXPECT_EQ(model2.answerCount(), 8);
    EXPECT_EQ(model2.completionCode(), 0);
    EXPECT_EQ(model2.answerText(), "01 06 00 04 13 88 C5 5D ");

    ASSERT_TRUE(model2.pumpStart());
    EXPECT_EQ(drive.holding(5), 2);
    ASSERT_TRUE(model2.pumpStop());
    EXPECT_EQ(drive.holding(5), 1);

    EXPECT_TRUE(model2.check()); // function 4 reply: 7 bytes
    EXPECT_EQ(model2.answerCount(), 7);

    DriveLink model1(7, 9600, 1, window.sleep());
    ASSERT_TRUE(model1.setFrequency(50));
    EXPECT_EQ(drive.holding(6101), 10);
    EXPECT_EQ(drive.holding(6102), 10);
    EXPECT_EQ(drive.holding(5), 5000);
    model1.pumpStart();
    EXPECT_EQ(drive.holding(6), 2);

    const auto before = drive.queries().size();
    EXPECT_FALSE(model1.setFrequency(5000)); // 500000 does not fit a register
    EXPECT_FALSE(DriveLink(7, 9600, 3, window.sleep()).pumpStart());
    EXPECT_EQ(drive.queries().size(), before);
}

TEST_F(DriveLinkTest, CheckPassesOnARegisterReplyNotOnAnExceptionReply) {
    struct Case {
        Bytes reply;
        bool passes;
    } cases[] = {
        {{0x01, 0x04, 0x02, 0x00, 0x10, 0xB9, 0x3C}, true},
        {{0x01, 0x84, 0x02, 0xC2}, false},
        {drivers::modbusFrame(1, Bytes{0x84, 0x02}), false}, // the whole exception reply: 5 bytes
        {{}, false},
    };
    for (const Case& c : cases) {
        RawPeer peer([](const Bytes& b) { return b.size() >= 8; }, [&c](const Bytes&) { return c.reply; });
        peer.pty().link(dir_, 7);
        AnswerWindow window(peer, peer.pty());
        DriveLink link(7, 9600, 2, window.sleep());
        EXPECT_EQ(link.check(), c.passes) << c.reply.size();
        ASSERT_TRUE(peer.waitForRequests(2));
        EXPECT_EQ(peer.requests()[0], drivers::modbusFrame(1, Bytes{4, 0x00, 0x0E, 0x00, 0x01}));
    }
}

TEST_F(DriveLinkTest, ShortWriteReplyLeavesTheCountAtZero) {
    RawPeer peer([](const Bytes& b) { return b.size() >= 8; },
                 [](const Bytes&) {
                     return Bytes{0x01, 0x06, 0x00, 0x05, 0x00};
                 });
    peer.pty().link(dir_, 7);
    AnswerWindow window(peer, peer.pty());
    DriveLink link(7, 9600, 2, window.sleep());
    link.pumpStart();
    EXPECT_EQ(link.answerCount(), 0);
    EXPECT_EQ(link.completionCode(), 15);

    DriveLink missing(8, 9600, 2, [](int) {}); // no device: nothing collected, no error
    EXPECT_FALSE(missing.open());
    EXPECT_FALSE(missing.check());
}

// The pump commands against a drive that echoes, keeps silent, answers an exception or
// echoes another write: only the echo confirms, and a stop that is not confirmed goes out a
// second time.
TEST_F(DriveLinkTest, PumpCommandsAreConfirmedOnlyByTheEcho) {
    enum class Reply { echo, silent, exception, otherWrite };
    struct Case {
        const char* what;
        Reply reply;
        bool confirmed;
        int stopTries;
    } cases[] = {
        {"echo", Reply::echo, true, 1},
        {"silent", Reply::silent, false, 2},
        {"exception", Reply::exception, false, 2},
        {"another write echoed", Reply::otherWrite, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawPeer peer([](const Bytes& b) { return b.size() >= 8; },
                     [&c](const Bytes& req) -> Bytes {
                         switch (c.reply) {
                         case Reply::echo:
                             return req;
                         case Reply::silent:
                             return {};
                         case Reply::exception:
                             return drivers::modbusFrame(1, Bytes{static_cast<std::uint8_t>(req[1] | 0x80), 0x04});
                         case Reply::otherWrite:
                             return drivers::modbusFrame(1, drivers::writeRegisterData(4, 1234));
                         }
                         return {};
                     });
        peer.pty().link(dir_, 7);
        AnswerWindow window(peer, peer.pty());
        DriveLink link(7, 9600, 2, window.sleep());
        EXPECT_EQ(link.pumpStart(), c.confirmed);
        EXPECT_EQ(link.pumpStop(), c.confirmed);
        EXPECT_EQ(link.stopTries(), c.stopTries);
        EXPECT_EQ(link.setFrequency(5000), c.confirmed);
        // Start, the stop's tries and the frequency write; each went out whole.
        const std::size_t sent = 1 + static_cast<std::size_t>(c.stopTries) + 1;
        ASSERT_TRUE(peer.waitForRequests(sent));
        const auto requests = peer.requests();
        ASSERT_EQ(requests.size(), sent);
        EXPECT_EQ(requests[0], drivers::modbusFrame(1, drivers::writeRegisterData(5, 2)));
        for (int t = 1; t <= c.stopTries; ++t) {
            EXPECT_EQ(requests[static_cast<std::size_t>(t)], drivers::modbusFrame(1, drivers::writeRegisterData(5, 1)));
        }
        EXPECT_EQ(requests.back(), drivers::modbusFrame(1, drivers::writeRegisterData(4, 5000)));
    }
}

// Model 1 sets the frequency with three writes; the first one not echoed ends the set.
TEST_F(DriveLinkTest, AFrequencySetStopsAtTheFirstUnconfirmedWrite) {
    RawPeer peer([](const Bytes& b) { return b.size() >= 8; },
                 [](const Bytes& req) { return req[3] == (6101 & 0xFF) ? req : Bytes{}; });
    peer.pty().link(dir_, 7);
    AnswerWindow window(peer, peer.pty());
    DriveLink link(7, 9600, 1, window.sleep());
    EXPECT_FALSE(link.setFrequency(50));
    ASSERT_TRUE(peer.waitForRequests(2));
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 2U); // 6101 echoed, 6102 not: register 5 is never written
    EXPECT_EQ(requests[1], drivers::modbusFrame(1, drivers::writeRegisterData(6102, 10)));
}

} // namespace
} // namespace veltron::testing
