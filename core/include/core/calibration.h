// The calibration tables of the four line cameras and the one reader of their files
// "Tabl1\cal1.txt" .. "Tabl1\cal4.txt". The start-up loader, the installation check, the
// evaluation tool and the rig simulator all read the tables through it, so a file that one of
// them accepts is accepted by all.
//
// A file holds one value per line. For each of the 2049 pixels 0..2048: while the file has
// lines left, the number that starts the next non-empty line (decimal point "."; the number
// ends at the first blank or tab, the rest of the line is skipped), otherwise 0. A value
// outside 0..2047 is stored as 0. A line whose first word is not a number raises.
#pragma once

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace veltron {

// A failure of the start-up loader (calibration file, database, table or column, list file).
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Calibration tables: table N (1..4) maps a CCD pixel 0..2048 to millimetres.
struct CalibrationTables {
    static constexpr int kEntries = 2049;
    using Table = std::array<float, kEntries>;
    std::array<Table, 5> table{}; // table[1..4]; entry 0 unused
};

// Name of camera n's table file as the installation data names it: "Tabl1\cal<n>.txt".
std::string calibrationFileName(int camera);

// Parses the content of one table file (CP1251 text, any line ends). A line that does not
// start with a number raises LoadError naming displayName and the line number.
CalibrationTables::Table parseCalibrationTable(std::string_view content, const std::string& displayName);

// Reads one table file. A missing or unreadable file, or a line that does not start with a
// number, raises LoadError naming the file (as displayName) and the line.
void readCalibrationTable(const std::filesystem::path& file, const std::string& displayName,
                          CalibrationTables::Table& out);

// Reads the four tables "Tabl1\cal1.txt" .. "Tabl1\cal4.txt" of a working folder into
// tables[1..4]; the first that does not load raises.
void readCalibrationTables(const std::filesystem::path& workDir, CalibrationTables& tables);

} // namespace veltron
