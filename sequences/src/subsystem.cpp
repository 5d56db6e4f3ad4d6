/*
 * Connects the sequence runner to its parts and supplies two standalone helpers. evaluateProfiles
 * builds a fresh profile store and calibration on each call, copies the loader's tables in, runs
 * the four-camera evaluation and widens its measures to optional doubles. pauseScaleSetting reads
 * a percentage from the setup file. The constructor builds the fault screens, a random source
 * seeded from the steady clock and the sequences from one shared context, then installs the
 * geometry and debug-input hooks.
 */
#include "sequences/subsystem.h"

#include "math/evaluation.h"
#include "math/settings_bridge.h"
#include "platform/ini.h"
#include "platform/text.h"

#include <chrono>

namespace veltron {

GeometryReading evaluateProfiles(const Settings& settings, const CalibrationTables& calibration,
                                 const std::filesystem::path& workDir) {
    auto store = std::make_unique<math::ProfileStore>();
    store->setBaseDir(workDir);
    auto cal = std::make_unique<math::Calibration>();
    for (int c = 1; c <= 4; ++c) {
        // Copies only as many entries as both tables hold; cameras 1 to 4 index the loader's table
        // directly, so its slot 0 is never read.
        for (int p = 0; p < math::kCalibrationEntries && p < CalibrationTables::kEntries; ++p) {
            cal->table(c)[static_cast<std::size_t>(p)] =
                calibration.table[static_cast<std::size_t>(c)][static_cast<std::size_t>(p)];
        }
    }
    const math::MathParams params = math::mathParamsFrom(settings);
    math::FourCameraEvaluation evaluation(*store, *cal, params);
    evaluation.open();
    evaluation.autoCompute();
    const math::GeometryResults& r = evaluation.results();
    // An empty measure stays empty rather than becoming zero, so a reading the evaluation could
    // not make stays distinguishable from a real 0.
    const auto widen = [](const math::Measure& m) -> std::optional<double> {
        if (!m) {
            return std::nullopt;
        }
        return static_cast<double>(*m);
    };
    return GeometryReading{widen(r.height), widen(r.diameter), widen(r.pitchSpread), widen(r.nonPerp), r.notes};
}

int pauseScaleSetting(const std::filesystem::path& setupIni) {
    try {
        const IniFile ini = IniFile::load(setupIni);
        const auto value = ini.get("Debug", "PauseScale");
        if (value) {
            const auto n = text::parseInt(text::trim(*value));
            // Values outside 0..100 and text that does not parse both fall through to the default,
            // so "150" and "abc" each give 100.
            if (n && *n >= 0 && *n <= 100) {
                return *n;
            }
        }
    } catch (...) {
        // a missing or unreadable file keeps the pauses as built
    }
    return 100;
}

namespace {

SequenceContext contextOf(const SubsystemParts& p, FaultScreens& faults, CurrentRecords& records, RandomSource& rng) {
    return SequenceContext{p.settings,   p.screen, p.keypad, p.pickers, p.state, p.catalogue,
                           p.connection, records,  rng,      p.clock,   faults,  p.rig};
}

std::uint32_t seedNow() {
    return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

} // namespace

SequenceSubsystem::SequenceSubsystem(const SubsystemParts& parts)
    : faults(parts.screen, parts.keypad, parts.settings, parts.faultHooks), rng(seedNow()),
      sequences(contextOf(parts, faults, records, rng), {}) {
    SequenceHooks& h = sequences.hooks();
    const Settings& settings = parts.settings;
    const CalibrationTables& calibration = parts.calibration;
    const std::filesystem::path workDir = parts.screen.paths().workDir;
    // Settings and calibration are captured by reference, so the parts' objects must outlive the
    // hook; the work directory is copied. Each call evaluates from scratch.
    h.evaluateGeometry = [&settings, &calibration, workDir] {
        return evaluateProfiles(settings, calibration, workDir);
    };
    // The debug input window is created on first use and then reused for every later call.
    h.debugInput = [this](double height, double diameter) {
        if (!debugInput_) {
            debugInput_ = std::make_unique<TForm5>();
        }
        return debugInput_->ask(height, diameter);
    };
}

} // namespace veltron
