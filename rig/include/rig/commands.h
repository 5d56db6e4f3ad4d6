// The codes the rig command layer speaks, in one place: the command bytes of the main and the
// second controller and of the load-cell instrument, the mode and direction bytes of the
// motion payloads, the sensor bits of the status word, the command fault report codes (line N
// of Errors\RTA1000.txt), the step events for the external controller program, and the fixed
// link parameters and answer layouts the commands rely on.
#pragma once

#include <array>
#include <cstdint>

namespace veltron::rig {

// --- main controller (station CK_ADRESS on CK_PORT) -----------------------------------------

enum class MainCommand : std::uint8_t {
    forceStatus = 1,      // status block of a press-to-force move; see kForceReachedByte
    forceResult = 3,      // force result: press encoder count (bytes 1..4, signed) and ADC (5..6)
    encoderRead = 7,      // payload: encoder 1 or 2; answer: count at bytes 2..5, signed
    encoderReset = 8,     // payload: encoder 1 or 2
    sensorStatus = 17,    // status word of the end and touch sensors (bytes 1..2, see SensorBit)
    adcRead = 19,         // load-cell ADC value (bytes 1..2)
    drain = 33,           // payload: Drain
    carriageMove = 34,    // motion payload, or the stop payload
    geometryMove = 35,    // the geometry measurer: motion payload, or the stop payload
    pressMove = 36,       // motion payload, or the stop payload
    centringMove = 37,    // the centring device: motion payload, or the stop payload
    pressHeightRead = 45, // payload {0}; answer: press height count at bytes 2..5, signed
    linkCheck = 85,       // answered with the two bytes of kMainLinkOk
};

// First byte of a motion payload: stop; run the axis (to its end, or for the time given);
// jog it for the time given; the press's force mode (down to the target force of the third
// value, or up to lift off the piece).
enum class MotionMode : std::uint8_t { stop = 0, run = 1, jog = 2, force = 3 };

// Second byte of a motion payload; each axis reads 0 and 1 its own way.
enum class Direction : std::uint8_t { left = 0, right = 1, up = 0, down = 1, open = 0, close = 1 };

// Payload of command 33.
enum class Drain : std::uint8_t { off = 0, on = 1 };

// Bits of the status word of command 17.
enum class SensorBit : int {
    centringClosed = 0,
    carriageLeftEnd = 1,
    carriageRightEnd = 2,
    geometryUpperEnd = 3,
    geometryLowerEnd = 4,
    pressUpperEnd = 5,
    pressTouch1 = 6,
    pressTouch2 = 7,
    pressTouch3 = 8,
};
inline constexpr int kSensorBits = 9;

// Answer of command 1: the target force is reached when this bit of this byte is set.
inline constexpr int kForceReachedByte = 9;
inline constexpr std::uint8_t kForceReachedBit = 0x40;
// Answer of command 85: "Ok" in the first two bytes of the buffer.
inline constexpr std::array<std::uint8_t, 2> kMainLinkOk = {0x4F, 0x6B};

// Fixed second and third values of the motion payloads that carry them: the press down to
// contact and to a force, and the geometry measurer's scan run (third value in one byte).
inline constexpr std::int32_t kPressToContactSecond = 12000;
inline constexpr std::uint16_t kPressToContactThird = 230;
inline constexpr std::int32_t kPressToForceSecond = 16000;
inline constexpr std::uint16_t kScanRunThird = 10;

// --- second controller (scan pulses for the cameras, on CK2_PORT) ---------------------------

inline constexpr int kSecondAddress = 240;
inline constexpr int kSecondBaud = 57600;

// Every command carries three data bytes; values go low byte first.
enum class SecondCommand : std::uint8_t {
    info = 5,        // answer: two characters
    sensorRead = 7,  // its proximity sensor (byte 1)
    encoderRead = 8, // the scan encoder, low byte first (bytes 1..2)
    reset = 9,       // resets the scan count
    scanStart = 12,  // starts the scan pulses of a geometry measurement
    dividerSet = 22, // payload: the divider of the scan encoder; answer: two characters
    linkTest = 28,   // the link check and "тест к2": answered when the controller is there
    pulsesSet = 29,  // payload: pulses to the cameras; answer: two characters
};

// --- load-cell instrument -------------------------------------------------------------------

inline constexpr int kLoadCellPort = 4; // the instrument's fixed port
inline constexpr int kLoadCellBaud = 57600;
inline constexpr std::uint8_t kLoadCellStation = 0x11;
inline constexpr std::uint8_t kLoadCellWeightRead = 0xC3;

// --- cameras --------------------------------------------------------------------------------

// The shutter value a camera link check sets: a camera that takes it answers.
inline constexpr int kCameraCheckShutter = 2000;

// --- command fault report -------------------------------------------------------------------

// The code of a command's fault report is the line of Errors\RTA1000.txt that names it. The
// cameras report their own codes (32 and up) from the camera link.
enum class CommandFault : int {
    centringClosedPoll = 1,
    centringOpen = 2,
    centringClose = 3,
    carriageLeftEndPoll = 4,
    carriageRightEndPoll = 5,
    carriageLeft = 6, // jog and to the end
    carriageRight = 7,
    geometryUpperEndPoll = 8,
    geometryLowerEndPoll = 9,
    geometryUp = 10, // jog and to the end
    geometryDown = 11,
    secondEncoderRead = 12,
    secondControllerReset = 13,
    pressUpperEndPoll = 14,
    pressTouch1Poll = 15,
    pressTouch2Poll = 16,
    pressTouch3Poll = 17,
    encoderRead = 18,
    encoderReset = 19,
    pressUp = 20, // jog and to the end
    pressDownJog = 21,
    pressDownToForce = 22, // one line names both the press to a force and its result
    forceResultRead = 22,
    pressLiftOff = 23,
    secondSensorRead = 24,
    dividerSet = 25,
    drain = 26, // on and off
    centringStop = 27,
    carriageStop = 28,
    geometryStop = 29,
    pressStop = 30,
    pressDownToContact = 31,
};

// Fault codes of the sensor polls, by status bit.
inline constexpr std::array<CommandFault, kSensorBits> kSensorPollFault = {
    CommandFault::centringClosedPoll,   CommandFault::carriageLeftEndPoll,  CommandFault::carriageRightEndPoll,
    CommandFault::geometryUpperEndPoll, CommandFault::geometryLowerEndPoll, CommandFault::pressUpperEndPoll,
    CommandFault::pressTouch1Poll,      CommandFault::pressTouch2Poll,      CommandFault::pressTouch3Poll,
};

// --- step events ----------------------------------------------------------------------------

// A step event of a command: the datagram text for the external controller program, and the
// ardup key whose value is the poll on which a waiting command sends it (0: the command sends
// it at a fixed point of its own).
struct StepEvent {
    const char* text;
    int ardupKey;
};
inline constexpr StepEvent kPressUpToEndEvent{"1", 2};
inline constexpr StepEvent kGeometryUpToEndEvent{"2", 3};
inline constexpr StepEvent kCarriageLeftToEndEvent{"3", 4};
inline constexpr StepEvent kCentringClosingEvent{"4", 0}; // after the close move is sent
inline constexpr StepEvent kCentringOpenedEvent{"6", 0};  // after the open wait
inline constexpr StepEvent kCarriageRightToEndEvent{"7", 6};
inline constexpr StepEvent kScanRunEvent{"8", 0}; // after the scan run is sent
inline constexpr StepEvent kPressDownToContactEvent{"10", 8};
inline constexpr StepEvent kPressLiftOffEvent{"11", 9};
inline constexpr StepEvent kPressDownToForceEvent{"12", 9};
inline constexpr StepEvent kNoEvent{"", 0};

} // namespace veltron::rig
