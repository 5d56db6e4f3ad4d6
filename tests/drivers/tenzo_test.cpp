// Load-cell frames, answer decoding, BCD weights, and the link over a pseudo-terminal.
#include "drivers/tenzo.h"
#include "platform/files.h"
#include "raw_peer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace veltron::testing {
namespace {

using drivers::decodeTenzoAnswer;
using drivers::encodeTenzoFrame;

// CRC-8 with polynomial 0x69 in its second, equivalent form: each bit of the message and of
// one appended zero byte shifted in from the low end.
std::uint8_t referenceCrc(const Bytes& message) {
    // Works on a copy, so the caller's message is left as it was. The appended zero byte shifts
    // eight more bits in, which pushes every message bit out past bit 7 and leaves the remainder
    // in reg.
    Bytes m = message;
    m.push_back(0);
    unsigned reg = 0;
    for (const std::uint8_t b : m) {
        for (int k = 7; k >= 0; --k) {
            // The bit leaving the top is read before the shift, because the mask with 0xFF drops
            // it; that dropped bit stands for the x^8 term of the polynomial.
            const bool out = (reg & 0x80) != 0;
            reg = ((reg << 1) | ((b >> k) & 1U)) & 0xFF;
            if (out) {
                reg ^= 0x69;
            }
        }
    }
    // For an empty message only the zero byte passes through and reg stays 0, so the empty case
    // below expects tenzoCrc to give 0 too.
    return static_cast<std::uint8_t>(reg);
}

TEST(TenzoFrame, CrcMatchesTheShiftRegisterForm) {
    // Covers a bare station and command, a five-byte weight answer, a lone 0xFF, the empty message
    // and all-zero bytes.
    const std::vector<Bytes> messages = {{0x11, 0xC3}, {0x11, 0xC3, 0x56, 0x34, 0x12}, {0xFF}, {}, {0, 0, 0}};
    for (const Bytes& m : messages) {
        EXPECT_EQ(drivers::tenzoCrc(m), referenceCrc(m));
    }
}

TEST(TenzoFrame, RequestsStuffEveryFFButTheCrc) {
    EXPECT_EQ(encodeTenzoFrame(0x11, 0xC3, {}), (Bytes{0xFF, 0x11, 0xC3, 0xD3, 0xFF, 0xFF}));
    const Bytes data{0xFF, 0x01};
    // The CRC covers the unstuffed station, command and data bytes, so the 0xFE inserted on the
    // wire is not part of it.
    const std::uint8_t crc = drivers::tenzoCrc(Bytes{0x11, 0xC3, 0xFF, 0x01});
    // The data byte 0xFF goes out as FF FE, while the CRC byte is written as it is and is never
    // stuffed. The frame then ends with two 0xFF.
    EXPECT_EQ(encodeTenzoFrame(0x11, 0xC3, data), (Bytes{0xFF, 0x11, 0xC3, 0xFF, 0xFE, 0x01, crc, 0xFF, 0xFF}));
}

// Takes a by value and appends b to that copy. It is used to put noise bytes in front of a frame.
Bytes cat(Bytes a, const Bytes& b) {
    for (const std::uint8_t x : b) {
        a.push_back(x);
    }
    return a;
}

struct AnswerCase {
    const char* name;
    Bytes wire;
    int result;
    Bytes data;
};

// Builds an answer the way the device sends it: a start 0xFF, the body with 0xFE after each 0xFF,
// the CRC of the unstuffed body without stuffing, then FF FF.
Bytes answer(const Bytes& body) {
    Bytes w{0xFF};
    for (const std::uint8_t b : body) {
        w.push_back(b);
        if (b == 0xFF) {
            w.push_back(0xFE);
        }
    }
    w.push_back(drivers::tenzoCrc(body));
    w.push_back(0xFF);
    w.push_back(0xFF);
    return w;
}

TEST(TenzoFrame, AnswersDecodeByTheReceiveRules) {
    const Bytes ninety{0x11, 0xC3, 0x90, 0x00, 0x00};
    // Because this body's CRC is 0xFF, the "CRC FF" wire ends in three 0xFF in a row. The decoder
    // must take the first of them as the CRC and the last two as the end marker.
    ASSERT_EQ(drivers::tenzoCrc(ninety), 0xFF); // a weight whose CRC runs into the end marker
    Bytes badCrc = answer({0x11, 0xC3, 0x01, 0x02, 0x03});
    // The CRC sits third from the end, just before the closing FF FF. Flipping its low bit keeps
    // the frame shape but breaks the check.
    badCrc[badCrc.size() - 3] ^= 1;
    const std::vector<AnswerCase> cases = {
        {"weight", answer({0x11, 0xC3, 0x56, 0x34, 0x12}), 1, {0x56, 0x34, 0x12}},
        {"noise before the frame", cat(Bytes{0x00, 0x12}, answer({0x11, 0xC3, 1, 2, 3})), 1, {1, 2, 3}},
        {"stuffed data FF", answer({0x11, 0xC3, 0xFF, 0x00, 0x07}), 1, {0xFF, 0x00, 0x07}},
        {"CRC FF", Bytes{0xFF, 0x11, 0xC3, 0x90, 0x00, 0x00, 0xFF, 0xFF, 0xFF}, 1, {0x90, 0x00, 0x00}},
        {"bad CRC", badCrc, -3, {}},
        {"other station", answer({0x12, 0xC3, 1, 2, 3}), -1, {}},
        {"other command", answer({0x11, 0xC4, 1, 2, 3}), -1, {}},
        {"no data", answer({0x11, 0xC3}), 0, {}},
        {"cut off", Bytes{0xFF, 0x11, 0xC3, 0x01}, -2, {}},
    };
    // Data is expected only on result 1. Every rejected or empty answer must leave it empty.
    for (const AnswerCase& c : cases) {
        const auto a = decodeTenzoAnswer(c.wire, 0x11, 0xC3);
        EXPECT_EQ(a.result, c.result) << c.name;
        EXPECT_EQ(a.data, c.data) << c.name;
    }
    // 10000 bytes without an end marker: result 2.
    Bytes flood(10001, 0x01);
    // Only a start marker followed by 10000 bytes of 0x01, so no end marker is ever seen.
    flood[0] = 0xFF;
    EXPECT_EQ(decodeTenzoAnswer(flood, 0x11, 0xC3).result, 2);
}

TEST(TenzoWeight, PackedBcdLeastSignificantByteFirst) {
    // The least significant byte comes first, so the digits are read from the last byte: 12, 34,
    // 56 gives "123456".
    const auto w = drivers::decodeWeight(Bytes{0x56, 0x34, 0x12});
    ASSERT_TRUE(w);
    EXPECT_EQ(w->text, "123456");
    EXPECT_EQ(w->value, 123456);
    const auto zero = drivers::decodeWeight(Bytes{0, 0, 0});
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->text, "000000");
    EXPECT_EQ(zero->value, 0);
    // 0x5A has a low nibble of 10, which is not a decimal digit. The next case shows that fewer
    // than three bytes are refused as well.
    EXPECT_FALSE(drivers::decodeWeight(Bytes{0x5A, 0x34, 0x12})); // nibble above 9
    EXPECT_FALSE(drivers::decodeWeight(Bytes{0x56, 0x34}));
}

class TenzoLinkTest : public ::testing::Test {
protected:
    // The directory name carries the pid and the test name, so concurrent runs and separate tests
    // never share it. VELTRON_DEVDIR points at it, and RawPty::link puts the COMn symlinks there.
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("veltron-tenzo-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        ::setenv("VELTRON_DEVDIR", dir_.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
    // The sleep hook given to the link appends each requested number of milliseconds here instead
    // of sleeping.
    std::vector<int> sleeps_;
};

// A request counts as complete at two closing 0xFF after a byte that is not 0xFF. Three bytes at
// least are needed, so a lone start marker never matches.
bool frameEnd(const Bytes& b) {
    return b.size() >= 3 && b[b.size() - 1] == 0xFF && b[b.size() - 2] == 0xFF && b[b.size() - 3] != 0xFF;
}

TEST_F(TenzoLinkTest, ExchangeOverAPseudoTerminalWithItsTrace) {
    RawPeer peer(frameEnd, [](const Bytes&) { return answer({0x11, 0xC3, 0x56, 0x34, 0x12}); });
    peer.pty().link(dir_, 4);
    // The peer answers on its own thread; the rig's 100 ms per byte would make the result
    // depend on how soon a loaded machine schedules it.
    const int generous = static_cast<int>(std::chrono::milliseconds(kPeerWaitLimit).count());
    drivers::TenzoLink link(
        dir_ / "tenzo.log", [this](int ms) { sleeps_.push_back(ms); }, [] { return "T"; }, generous);
    // Exchanging on a port that was never opened gives -6 before anything is written.
    EXPECT_EQ(link.exchange(4, 0x11, 0xC3, {}), -6); // not open
    ASSERT_TRUE(link.open(4, 57600));
    EXPECT_EQ(link.exchange(4, 0x11, 0xC3, {}), 1);
    EXPECT_EQ(link.answer(), (Bytes{0x56, 0x34, 0x12}));
    EXPECT_EQ(peer.requests().at(0), (Bytes{0xFF, 0x11, 0xC3, 0xD3, 0xFF, 0xFF}));
    EXPECT_EQ(link.exchange(4, 0x11, 0xC3, Bytes(9991, 0)), -5);
    EXPECT_TRUE(link.close(4));
    EXPECT_FALSE(link.open(5, 57600)); // no such device

    // Room for two hex digits and the terminator.
    char crc[4];
    std::snprintf(crc, sizeof crc, "%02X", drivers::tenzoCrc(Bytes{0x11, 0xC3, 0x56, 0x34, 0x12}));
    // If the log is missing, value_or("") makes the comparison fail and prints the empty text
    // instead of throwing.
    const std::string log = files::readFile(dir_ / "tenzo.log").value_or("");
    // The trace shows the sent frame byte for byte as it went out. The received answer is shown
    // without its start marker, stuffing or end marker: the body and then the CRC.
    EXPECT_EQ(log, std::string("Create, Version HDLC - 2.1\r\n"
                               " InitComPort, Speed=57600, Result=True\r\n"
                               "T -4-> FF 11 C3 D3 FF FF\r\n"
                               "T <-4- 11 C3 56 34 12 ") +
                       crc +
                       "\r\n"
                       "result=1\r\n"
                       " CloseComPort, Result=True\r\n"
                       " InitComPort, Speed=57600, Result=False\r\n")
        << log;
}

TEST_F(TenzoLinkTest, BroadcastIsSentOnceAndAwaitsNothing) {
    // An empty script answer means the peer writes nothing back.
    RawPeer peer(frameEnd, [](const Bytes&) { return Bytes{}; });
    peer.pty().link(dir_, 4);
    drivers::TenzoLink link(dir_ / "tenzo.log", [](int) {});
    ASSERT_TRUE(link.open(4, 57600));
    // Station 0xFF makes exchange return 0 at once, with no wait for an answer.
    EXPECT_EQ(link.exchange(4, 0xFF, 0xC3, {}), 0);
    link.close(4);
    // The frame is on the line once exchange returns; wait for the peer to have read it.
    EXPECT_TRUE(peer.waitForRequests(1));
    // Exactly one recorded request shows that the frame was not repeated.
    EXPECT_EQ(peer.requests().size(), 1U);
}

} // namespace
} // namespace veltron::testing
