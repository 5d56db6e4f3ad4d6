/*
 * Adapts the rig command layer (rig::Terminal) to the sequences' RigCommands interface. Each
 * method runs one terminal command and then reads what it left in the terminal's values. It
 * returns nullopt when a reading is marked invalid, NaN for a height that cannot be converted, and
 * false when a command was refused. The link checks pass the configured SDIV.
 */
#include "terminal_commands.h"

#include <cmath>
#include <limits>

namespace veltron {

std::optional<std::int32_t> TerminalCommands::readPressHeight() {
    t_.pressHeightRead();
    if (!t_.values.pressHeightValid) {
        return std::nullopt;
    }
    return t_.values.pressHeightCount;
}

bool TerminalCommands::pressDownToForce(std::int32_t kg) {
    // The sequences always give the target in kg ("в кг").
    t_.pressDownToForce({kg, rig::ForceUnit::kg});
    return !t_.values.commandRefused;
}

std::optional<std::int32_t> TerminalCommands::readForceResult() {
    t_.forceResultRead();
    if (!t_.values.forceValid) {
        return std::nullopt;
    }
    return t_.values.forceCount;
}

double TerminalCommands::pressHeight(std::int32_t count) {
    const std::optional<float> mm = rig::pressHeightMm(settings_, count);
    // NaN signals a count that pressHeightMm cannot convert; compare with std::isnan, since NaN
    // never equals itself.
    return mm ? static_cast<double>(*mm) : std::numeric_limits<double>::quiet_NaN();
}

bool TerminalCommands::checkSecondController() {
    t_.secondControllerLinkCheck(settings_.SDIV);
    return t_.values.linkSecondController;
}

LinkFlags TerminalCommands::linkCheck() {
    t_.linkCheck(settings_.SDIV);
    LinkFlags f;
    f.drive = t_.values.linkDrive;
    f.mainController = t_.values.linkMainController;
    // Only cameras 1 to 4 are copied, by their own numbers, so index 0 of both arrays is left as
    // it is.
    for (int c = 1; c <= 4; ++c) {
        f.camera[c] = t_.values.linkCamera[static_cast<std::size_t>(c)];
    }
    f.loadCell = t_.values.linkLoad;
    f.secondController = t_.values.linkSecondController;
    return f;
}

} // namespace veltron
