/*
 * Runs one evaluation over a folder: it checks that the folder and its setup.ini exist, builds
 * math parameters from those settings, loads calibration tables, and then runs the four-camera
 * evaluation, collecting its log lines and memo into a report.
 */
#include "eval_chain.h"

#include "core/settings.h"
#include "math/calibration_bridge.h"
#include "math/evaluation.h"
#include "math/settings_bridge.h"
#include "platform/files.h"

#include <stdexcept>

namespace veltron::eval {

EvalReport evaluateFolder(const EvalRequest& request) {
    if (!std::filesystem::is_directory(request.dir)) {
        throw std::runtime_error("Нет папки: " + request.dir.string());
    }
    const std::filesystem::path ini = files::resolve(request.dir, "setup.ini");
    if (!std::filesystem::is_regular_file(ini)) {
        throw std::runtime_error("Нет файла настроек: " + ini.string());
    }
    math::MathParams params = math::mathParamsFrom(readSettingsFile(ini.string()));
    // A negative smoothing value keeps the setting from the file; 0 turns it off and any other
    // value turns it on.
    if (request.smoothing >= 0) {
        params.FMNKEnable = request.smoothing != 0;
    }

    math::Calibration calibration;
    math::readCalibrationTables(calibration, request.dir);

    EvalReport report;
    math::ProfileStore store;
    store.setBaseDir(request.dir);
    store.setFilePrefix(request.prefix);
    math::FourCameraEvaluation evaluation(store, calibration, params);
    evaluation.cmrFormat = request.cmr;
    // Capturing report by reference is valid because evaluation is destroyed before this function
    // returns.
    evaluation.log = [&report](const std::string& line) { report.log.push_back(line); };
    evaluation.autoCompute();
    report.memo = evaluation.memo();
    return report;
}

} // namespace veltron::eval
