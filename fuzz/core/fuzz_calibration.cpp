// Input: the bytes of a calibration table file, read by the program's one reader of the
// table files both from the bytes and from a file. Both must agree, and every value they give
// must be a finite number in 0..2047; a refusal must be a LoadError.
#include "scratch_dir.h"

#include "core/calibration.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

using veltron::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const veltron::fuzz::ScratchDir scratch;
    const auto file = scratch.write("cal1.txt", data, size);

    std::optional<veltron::CalibrationTables::Table> fromBytes;
    try {
        fromBytes = veltron::parseCalibrationTable(std::string_view(reinterpret_cast<const char*>(data), size),
                                                   "Tabl1\\cal1.txt");
    } catch (const veltron::LoadError&) {
    }
    std::optional<veltron::CalibrationTables::Table> fromFile;
    try {
        veltron::CalibrationTables::Table t{};
        veltron::readCalibrationTable(file, "Tabl1\\cal1.txt", t);
        fromFile = t;
    } catch (const veltron::LoadError&) {
    }

    require(fromFile.has_value() == fromBytes.has_value());
    if (fromBytes) {
        for (std::size_t p = 0; p < fromBytes->size(); ++p) {
            const float v = (*fromBytes)[p];
            require(std::isfinite(v) && v >= 0.0F && v <= 2047.0F);
            require(v == (*fromFile)[p]);
        }
    }
    return 0;
}
