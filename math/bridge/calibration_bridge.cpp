/*
 * Fills the mathematics' four calibration tables from the same reader the start-up loader uses;
 * the static_assert stops the build if the two table sizes drift apart.
 */
#include "math/calibration_bridge.h"

#include "core/calibration.h"

#include <memory>

namespace veltron::math {

static_assert(CalibrationTables::kEntries == kCalibrationEntries);

void readCalibrationTables(Calibration& calibration, const std::filesystem::path& baseDir) {
    auto tables = std::make_unique<CalibrationTables>(); // 40 KB: kept off the stack
    veltron::readCalibrationTables(baseDir, *tables);
    for (int c = 1; c <= kCameras; ++c) {
        calibration.table(c) = tables->table[static_cast<std::size_t>(c)];
    }
}

} // namespace veltron::math
