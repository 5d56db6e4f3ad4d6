/*
 * Builds Modbus frames for a drive and exchanges them over a serial port that is opened and closed
 * again around every request. modbusCrc and modbusFrame wrap function data with the slave address
 * and a CRC; writeRegisterData and frequencyWrites turn a register write or a frequency into that
 * function data for drive model 1 or 2. DriveLink::request sends one frame to address 1, reads the
 * answer through readDriveAnswer under a deadline and keeps its count, text and bytes in members.
 * check, pumpStart, pumpStop and setFrequency are each built on request, so a caller reads those
 * members after any of them.
 */
#include "drivers/drive.h"

#include "platform/serial.h"
#include "platform/text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace veltron::drivers {

// Standard Modbus CRC-16: start at 0xFFFF and shift out each byte least significant bit first with
// the reflected polynomial 0xA001. An empty span gives 0xFFFF.
std::uint16_t modbusCrc(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0xFFFF;
    for (const std::uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) {
            crc =
                (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

// The CRC goes low byte first, so a 5-byte write payload becomes an 8-byte frame: address, 5
// bytes, CRC low, CRC high.
std::vector<std::uint8_t> modbusFrame(std::uint8_t address, std::span<const std::uint8_t> functionData) {
    std::vector<std::uint8_t> f;
    f.reserve(functionData.size() + 3);
    f.push_back(address);
    f.insert(f.end(), functionData.begin(), functionData.end());
    const std::uint16_t crc = modbusCrc(f);
    f.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
    return f;
}

// Function 6 with register and value big-endian: register 6101 (0x17D5) is sent as 0x17 0xD5.
std::vector<std::uint8_t> writeRegisterData(std::uint16_t reg, std::uint16_t value) {
    return {6, static_cast<std::uint8_t>(reg >> 8), static_cast<std::uint8_t>(reg & 0xFF),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
}

// Model 1 takes the value in hundredths and first writes 10 to registers 6101 and 6102, so x =
// 50.25 gives writes (6101,10), (6102,10), (5,5025). Model 2 writes x rounded to register 4. Any
// other model, a non-finite x or a value outside 0..65535 gives nothing.
std::optional<std::vector<RegisterWrite>> frequencyWrites(int model, double x) {
    if (!std::isfinite(x) || (model != 1 && model != 2)) {
        return std::nullopt;
    }
    const auto r = text::checkedRound(model == 1 ? x * 100.0 : x);
    if (!r || *r < 0 || *r > 0xFFFF) {
        return std::nullopt; // the register would get the value's low 16 bits: another frequency
    }
    const auto v = static_cast<std::uint16_t>(*r);
    if (model == 1) {
        return std::vector<RegisterWrite>{{6101, 10}, {6102, 10}, {5, v}};
    }
    return std::vector<RegisterWrite>{{4, v}};
}

// For a write, exactly 8 bytes are expected. If next fails at byte j, completionCode is j + 10 (10
// when nothing came, 17 after seven bytes) and count stays 0, while bytes and text keep what did
// arrive. For a read, bytes are taken until next fails or kDriveMaxAnswer is reached.
DriveAnswer readDriveAnswer(bool writeFunction, const std::function<bool(std::uint8_t&)>& next) {
    DriveAnswer a;
    std::uint8_t b = 0;
    const auto appendHex = [&] {
        char s[4];
        // Four chars hold two hex digits, the space and the terminator.
        std::snprintf(s, sizeof s, "%02X ", b);
        a.text += s;
    };
    if (writeFunction) {
        for (int j = 0; j < 8; ++j) {
            if (!next(b)) {
                a.completionCode = j + 10;
                return a;
            }
            appendHex();
            a.bytes.push_back(b);
            a.write[static_cast<std::size_t>(j)] = b;
        }
        a.count = 8;
        return a;
    }
    while (a.count < kDriveMaxAnswer && next(b)) {
        appendHex();
        a.bytes.push_back(b);
        ++a.count;
    }
    return a;
}

bool writeEchoed(std::span<const std::uint8_t> request, std::span<const std::uint8_t> answer) {
    return request.size() == 8 && answer.size() == 8 && std::equal(request.begin(), request.end(), answer.begin());
}

// The byte after the address is the function code, and a Modbus exception reply sets its top bit.
bool isExceptionReply(std::span<const std::uint8_t> answer) {
    return answer.size() >= 2 && (answer[1] & 0x80) != 0;
}

DriveLink::DriveLink(int port, int baud, int model, SleepMs sleep)
    : port_(port), baud_(baud), model_(model), sleep_(std::move(sleep)) {}

// Only a probe: the port is opened, configured and closed at once; nothing is kept open.
bool DriveLink::open() {
    serial::Port p;
    const bool ok = p.open(serial::devicePath(port_)) && p.configure(baud_, serial::StopBits::two);
    p.close();
    return ok;
}

bool DriveLink::request(std::span<const std::uint8_t> functionData) {
    serial::Port p;
    const bool opened = p.open(serial::devicePath(port_)) && p.configure(baud_, serial::StopBits::two);
    const bool writeFunction = !functionData.empty() && functionData[0] == 6;
    const std::vector<std::uint8_t> frame = modbusFrame(1, functionData);
    answerCount_ = 0;
    std::uint8_t b = 0;
    if (opened) {
        // Drains bytes left over from earlier traffic, so they are not taken as the start of this
        // answer.
        while (p.bytesAvailable() > 0 && p.readByte(b, 0) == serial::ReadStatus::byte) {
        }
        for (const std::uint8_t out : frame) {
            p.write(&out, 1);
        }
    }
    sleep_(25);
    // The length of a whole answer: a write's echo, or a register reply to a read.
    std::size_t whole = 0;
    if (writeFunction) {
        whole = frame.size();
    } else if (functionData.size() == 5 && (functionData[0] == 3 || functionData[0] == 4)) {
        // A read reply is address, function, byte count, 2 bytes per register and 2 CRC bytes: a
        // quantity of 1 gives 7 bytes. For any other request, whole stays 0, so only bytes already
        // buffered are taken.
        whole = 5 + 2 * static_cast<std::size_t>((functionData[3] << 8) | functionData[4]);
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kDriveEchoWaitMs);
    std::size_t got = 0;
    // Bytes already buffered are read without waiting. The reader waits for more, up to the time
    // left until the deadline, only while fewer than whole bytes have come, so a complete answer
    // ends the read as soon as the buffer is empty.
    const DriveAnswer a = readDriveAnswer(writeFunction, [&](std::uint8_t& out) {
        if (!opened) {
            return false;
        }
        bool read = false;
        if (p.bytesAvailable() > 0) {
            read = p.readByte(out, 0) == serial::ReadStatus::byte;
        } else if (got < whole) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            read = left > 0 && p.readByte(out, static_cast<int>(left)) == serial::ReadStatus::byte;
        }
        got += read ? 1 : 0;
        return read;
    });
    answerCount_ = a.count;
    answerText_ = a.text;
    answerBytes_ = a.bytes;
    // Reads leave writeAnswer_ and completionCode_ as the last write set them.
    if (writeFunction) {
        writeAnswer_ = a.write;
        completionCode_ = a.completionCode;
    }
    p.close();
    if (writeFunction) {
        return writeEchoed(frame, a.bytes);
    }
    return a.count > 0 && !isExceptionReply(a.bytes);
}

// Reads one input register at 0x000E twice; the first answer is ignored and only the second
// decides. A full 7-byte reply passes the count test; a reply of 4 bytes or fewer does not.
bool DriveLink::check() {
    const std::uint8_t data[] = {4, 0x00, 0x0E, 0x00, 0x01};
    request(data);
    sleep_(300);
    const bool answered = request(data);
    sleep_(300);
    return answered && answerCount_ > 4;
}

// Model 1 takes the command in register 6, any other known model in register 5; 2 starts.
bool DriveLink::pumpStart() {
    if (!modelKnown()) {
        return false;
    }
    return request(writeRegisterData(model_ == 1 ? 6 : 5, 2));
}

// Value 1 stops, with up to two tries; stopTries_ tells how many were made and reads 0 when the
// model is unknown.
bool DriveLink::pumpStop() {
    stopTries_ = 0;
    if (!modelKnown()) {
        return false;
    }
    const std::vector<std::uint8_t> stop = writeRegisterData(model_ == 1 ? 6 : 5, 1);
    for (int t = 0; t < 2; ++t) {
        ++stopTries_;
        if (request(stop)) {
            return true;
        }
    }
    return false;
}

// Writes stop at the first that fails; the writes before it have already reached the drive.
bool DriveLink::setFrequency(double x) {
    const auto writes = frequencyWrites(model_, x);
    if (!writes) {
        return false;
    }
    for (const RegisterWrite& w : *writes) {
        if (!request(writeRegisterData(w.reg, w.value))) {
            return false;
        }
    }
    return true;
}

} // namespace veltron::drivers
