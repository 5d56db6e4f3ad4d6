/*
 * Reads the four camera calibration tables, one value per line, into CalibrationTables.
 * readCalibrationTables and the start-up loader call readCalibrationTable once for each camera
 * 1..4; it reads the file's bytes, and parseCalibrationTable turns their cp1251 lines into the
 * fixed-size table. An unreadable file, or a line that does not start with a number, throws
 * LoadError naming the file, so one bad table stops the load.
 */
#include "core/calibration.h"

#include "platform/files.h"
#include "platform/text.h"

#include <vector>

namespace veltron {

std::string calibrationFileName(int camera) {
    return "Tabl1\\cal" + std::to_string(camera) + ".txt";
}

// Fills the entries in order. Blank lines are skipped, and only the first space- or tab-separated
// token of a line counts. A value outside 0..2047 is stored as 0, so "12.5 x" gives 12.5 and
// "3000" gives 0. Lines left over once the table is full are ignored.
CalibrationTables::Table parseCalibrationTable(std::string_view content, const std::string& displayName) {
    CalibrationTables::Table out{};
    const std::vector<std::string> lines = text::cp1251Lines(content);
    std::size_t next = 0; // index of the next line to read
    for (auto& value : out) {
        while (next < lines.size() && text::trim(lines[next]).empty()) {
            ++next;
        }
        if (next == lines.size()) {
            value = 0.0F; // the file has ended: the remaining pixels get 0
            continue;
        }
        const std::string_view line = text::trim(lines[next]);
        // The line number is 1-based because it is only used in the error message.
        const std::size_t lineNo = next + 1;
        ++next;
        const std::string_view token = line.substr(0, line.find_first_of(" \t"));
        const auto v = text::parseDouble(token);
        if (!v) {
            throw LoadError("Файл калибровки " + displayName + ", строка " + std::to_string(lineNo) +
                            ": строка не начинается с числа (\"" + std::string(line) + "\")");
        }
        // parseDouble gives only finite values, so the range test also keeps NaN out.
        value = *v >= 0.0 && *v <= 2047.0 ? static_cast<float>(*v) : 0.0F;
    }
    return out;
}

void readCalibrationTable(const std::filesystem::path& file, const std::string& displayName,
                          CalibrationTables::Table& out) {
    const auto bytes = files::readFile(file);
    if (!bytes) {
        throw LoadError("Не удалось прочитать файл калибровки " + displayName);
    }
    out = parseCalibrationTable(*bytes, displayName);
}

void readCalibrationTables(const std::filesystem::path& workDir, CalibrationTables& tables) {
    // Entry 0 of tables.table is never written; cameras are numbered 1..4.
    for (int n = 1; n <= 4; ++n) {
        const std::string name = calibrationFileName(n);
        readCalibrationTable(files::resolve(workDir, name), name, tables.table[static_cast<std::size_t>(n)]);
    }
}

} // namespace veltron
