// The mathematics' calibration tables read from an installation's "Tabl1" folder through
// the program's one reader of the table files, so the evaluation tool and the rig simulator
// accept exactly the files the start-up loader accepts.
#pragma once

#include "math/profile.h"

#include <filesystem>

namespace veltron::math {

// Reads "Tabl1\cal1.txt" .. "Tabl1\cal4.txt" under baseDir into the four tables; a missing
// file or a line that does not start with a number raises veltron::LoadError (a
// std::runtime_error) naming the file and the line.
void readCalibrationTables(Calibration& calibration, const std::filesystem::path& baseDir);

} // namespace veltron::math
