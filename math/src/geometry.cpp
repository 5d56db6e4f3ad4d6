/*
 * Turns a measured spring's coil table, point counts, profile values and calibration into its
 * height, pitch spread, diameter and non-perpendicularity, and lists the results that too few
 * coils leave out. Each result is an optional float that is empty when its inputs give no value.
 * evaluateGeometry computes the four results independently, so an empty one does not affect the
 * others. The workbench functions work from selected coil maxima instead. workbenchDiameter stores
 * d1 and x4 in the WorkbenchGeometry that workbenchNonPerpendicularity compares against, so it
 * must run first.
 */
#include "math/geometry.h"

#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace veltron::math {
namespace {

// Narrows to float before the finiteness test, so a double beyond float range (1e39 becomes
// infinity) also gives an empty Measure, not only NaN or infinity.
Measure finiteOrInvalid(double v) {
    const float f = static_cast<float>(v);
    if (!std::isfinite(f)) {
        return std::nullopt;
    }
    return f;
}

// The 0.0001 added to the x difference turns a chord with equal x into a large finite slope
// instead of a division by zero.
double slope(Point2 p, Point2 q) {
    return (q.y - p.y) / (q.x - p.x + 0.0001);
}

} // namespace

// Finds the circumcentre (X, Y) with the determinant form and returns twice its distance from a.
// Example: a(0,0), b(2,0), c(0,2) give D = 8, sB = sC = 4, centre (1,1), diameter 2·√2 ≈ 2.83.
// Collinear points make D zero, and -1 is returned.
double circleDiameter(Point2 a, Point2 b, Point2 c) {
    const double D = 2.0 * ((c.y - b.y) * (b.x - a.x) - (c.x - b.x) * (b.y - a.y));
    if (D == 0.0) {
        return -1.0;
    }
    const double sB = (a.x + b.x) * (b.x - a.x) + (a.y + b.y) * (b.y - a.y);
    const double sC = (a.x + c.x) * (c.x - a.x) + (a.y + c.y) * (c.y - a.y);
    const double X = ((c.y - a.y) * sB - (b.y - a.y) * sC) / D;
    const double Y = ((b.x - a.x) * sC - (c.x - a.x) * sB) / D;
    return 2.0 * std::sqrt((X - a.x) * (X - a.x) + (Y - a.y) * (Y - a.y));
}

// Intersects the perpendicular bisectors of chords ab and bc through their midpoints m and k. X
// solves m.y - (X - m.x)/s1 = k.y - (X - k.x)/s2. Equal slopes (parallel chords) would zero the
// denominator s1 - s2, and a zero s1 would divide by zero in Y, so both are refused.
std::optional<double> circleRadiusBisector(Point2 a, Point2 b, Point2 c) {
    const double s1 = slope(a, b);
    const double s2 = slope(b, c);
    if (!std::isfinite(s1) || !std::isfinite(s2) || s1 == s2 || s1 == 0.0) {
        return std::nullopt;
    }
    const Point2 m{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
    const Point2 k{(b.x + c.x) / 2.0, (b.y + c.y) / 2.0};
    const double X = (k.x * s1 + k.y * s1 * s2 - m.x * s2 - m.y * s1 * s2) / (s1 - s2);
    const double Y = m.y - (X - m.x) / s1;
    const double r = std::sqrt((X - a.x) * (X - a.x) + (Y - a.y) * (Y - a.y));
    if (!std::isfinite(r)) {
        return std::nullopt;
    }
    return r;
}

std::string measureText(const Measure& m) {
    // An empty Measure prints as "?".
    return m ? text::formatGeneral(static_cast<double>(*m)) : "?";
}

// Length of one scan point: (HV - HN) / NZ, e.g. HV = 100, HN = 0, NZ = 500 gives 0.2. Zero NZ
// gives an empty Measure.
Measure scanStep(const MathParams& params) {
    if (params.NZ == 0) {
        return std::nullopt;
    }
    return finiteOrInvalid((static_cast<double>(params.HV) - static_cast<double>(params.HN)) / params.NZ);
}

// Empty when the scan step is empty or camera 1 has no coils. A result that fails to convert to a
// finite float is also empty.
Measure heightResult(const CoilTable& table, const PointCounts& counts, const MathParams& params) {
    const Measure cdg = scanStep(params);
    if (!cdg || table.count[1] <= 0) {
        return std::nullopt; // camera 1 is the reference of the choice
    }
    // A camera without coils saw no spring: it takes no part in the choice (its start 0 would
    // always be the smallest and put the spring's top at the start of the scan).
    std::array<std::optional<std::int64_t>, 5> s{};
    for (int c = 1; c <= kCameras; ++c) {
        if (table.count[c] > 0) {
            const std::int64_t start = table.coil(c, 1).start;
            // Every other camera's first-coil start is moved into camera 1's frame by dhL[1] -
            // dhL[c].
            s[c] = c == 1 ? start : start + params.dhL[1] - params.dhL[c];
        }
    }
    if (params.UDDZ) {
        for (int c = 1; c <= kCameras; ++c) {
            if (!s[c] || counts[c] <= 0) {
                continue; // no rescaling from an empty scan
            }
            // Rescales a start by NZ / points actually scanned. If the scaled value does not fit
            // checkedTrunc's 32-bit result, the whole height is empty.
            const double q = static_cast<double>(params.NZ) / counts[c];
            const std::optional<std::int32_t> scaled = text::checkedTrunc(q * static_cast<double>(*s[c]));
            if (!scaled) {
                return std::nullopt;
            }
            s[c] = *scaled;
        }
    }
    // Camera 1's start is the default. Another camera replaces it only when its start is strictly
    // below every other present start. With starts 10 (camera 1), 5 and 5, neither 5 is strictly
    // smallest and 10 stays.
    std::int64_t chosen = *s[1];
    for (int c = 2; c <= kCameras; ++c) {
        if (!s[c]) {
            continue;
        }
        bool strictlySmallest = true;
        for (int o = 1; o <= kCameras; ++o) {
            if (o != c && s[o] && !(*s[c] < *s[o])) {
                strictlySmallest = false;
            }
        }
        if (strictlySmallest) {
            chosen = *s[c];
        }
    }
    // Two statements in single precision, as the height was always computed.
    const float h = static_cast<float>(static_cast<double>(params.Hgm) - static_cast<double>(chosen) * *cdg +
                                       static_cast<double>(params.dHgm));
    // Example: Hgm = 50, chosen = 100, step 0.2, dHgm = 0 give 30 as a float, and DMV = 0.5 then
    // makes 30.5.
    return finiteOrInvalid(static_cast<double>(h) + static_cast<double>(params.DMV));
}

// Spread between the largest and smallest peak-to-peak distance of inner coil pairs on camera
// CamRS. CamRS outside 1..kCameras, three coils or fewer, or a zero step (HV equal to HN) give an
// empty Measure.
Measure pitchSpreadResult(const CoilTable& table, const MathParams& params) {
    const int c = params.CamRS;
    if (c < 1 || c > kCameras) {
        return std::nullopt;
    }
    const std::int32_t n = table.count[c];
    if (n <= 3) {
        return std::nullopt; // no difference between inner coils: nothing was measured
    }
    const Measure cdg = scanStep(params);
    if (!cdg || *cdg == 0.0F) {
        return std::nullopt;
    }
    std::int64_t lo = 0;
    std::int64_t hi = 0;
    // Uses pairs k and k+1 for k from 2 to n-2, leaving out the first and last coil. Peaks 10, 30,
    // 52, 71, 93, 110 give distances 22, 19, 22, so the spread is 3 points, 0.6 at step 0.2. Four
    // coils give a single distance and a spread of 0.
    for (std::int32_t k = 2; k <= n - 2; ++k) {
        const std::int64_t d = static_cast<std::int64_t>(table.coil(c, k + 1).peak) - table.coil(c, k).peak;
        if (k == 2 || d < lo) {
            lo = d;
        }
        if (k == 2 || d > hi) {
            hi = d;
        }
    }
    // The peaks are scan points; a spread of k points is k scan steps long. (Dividing by the
    // step instead would turn one point of 0.2 mm into 5 mm and reject every spring.)
    return finiteOrInvalid(static_cast<double>(hi - lo) * static_cast<double>(*cdg));
}

// Needs more than two coils on cameras 1, 3 and 4, because it reads the profile value at each
// camera's second coil peak.
Measure diameterResult(const ProfileStore& store, const CoilTable& table, const Calibration& calibration,
                       const MathParams& params) {
    if (table.count[1] <= 2 || table.count[3] <= 2 || table.count[4] <= 2) {
        return std::nullopt;
    }
    auto secondPeakDistance = [&](int c) {
        return cameraDistance(calibration, params, c, store.value(c, table.coil(c, 2).peak));
    };
    const float d1 = secondPeakDistance(1);
    const float d4 = secondPeakDistance(4);
    const float d3 = secondPeakDistance(3);
    // Camera 1 gives a point at x = gx[1], camera 4 one at y = gx[4] measured back from Va, and
    // camera 3 one at x = gx[3] measured back from Vb. The circle through the three points gives
    // the diameter, offset by DMD.
    const Point2 a{params.gx[1], d1};
    const Point2 b{static_cast<double>(params.Va) - d4, params.gx[4]};
    const Point2 c{params.gx[3], static_cast<double>(params.Vb) - d3};
    return finiteOrInvalid(circleDiameter(a, b, c) + static_cast<double>(params.DMD));
}

// Uses the calibrated values at the second and second-to-last coil of cameras 1 and 4, so both
// need more than two coils.
Measure nonPerpendicularityResult(const ProfileStore& store, const CoilTable& table, const Calibration& calibration) {
    const std::int32_t n1 = table.count[1];
    const std::int32_t n4 = table.count[4];
    if (n1 <= 2 || n4 <= 2) {
        return std::nullopt;
    }
    auto peakCal = [&](int c, int k) { return calibration.cal(c, store.value(c, table.coil(c, k).peak)); };
    const double a1 = peakCal(1, 2);
    const double b1 = peakCal(1, n1 - 1);
    const double a4 = peakCal(4, 2);
    const double b4 = peakCal(4, n4 - 1);
    // The two cameras' differences are combined as perpendicular components.
    const double tilt = std::sqrt((a1 - b1) * (a1 - b1) + (a4 - b4) * (a4 - b4));
    // Scales the span between inner coils up to the full coil count. With n1 = 10 the factor is
    // 10/8 = 1.25, so differences 0.3 and 0.4 (tilt 0.5) give 0.625.
    return finiteOrInvalid(tilt * n1 / (n1 - 2));
}

GeometryResults evaluateGeometry(const ProfileStore& store, const PointCounts& counts, const CoilTable& table,
                                 const Calibration& calibration, const MathParams& params) {
    GeometryResults r;
    r.height = heightResult(table, counts, params);
    r.pitchSpread = pitchSpreadResult(table, params);
    r.diameter = diameterResult(store, table, calibration, params);
    r.nonPerp = nonPerpendicularityResult(store, table, calibration);
    r.notes = coilCountNotes(table, params);
    return r;
}

// Each test uses the same coil-count threshold as the matching result function, so a note appears
// exactly when that result is left out for lack of coils. One camera can collect several notes.
std::vector<std::string> coilCountNotes(const CoilTable& table, const MathParams& params) {
    std::vector<std::string> notes;
    const auto note = [&](int c, const std::string& what) {
        notes.push_back("Камера " + std::to_string(c) + ": витков " + std::to_string(table.count[c]) + ", " + what);
    };
    if (table.count[1] <= 0) {
        note(1, "высота не определена");
    }
    for (int c = 2; c <= kCameras; ++c) {
        if (table.count[c] <= 0) {
            note(c, "в выборе высоты не участвует");
        }
    }
    for (int c : {1, 3, 4}) {
        if (table.count[c] <= 2) {
            note(c, "диаметр не определен (нужно больше 2)");
        }
    }
    for (int c : {1, 4}) {
        if (table.count[c] <= 2) {
            note(c, "неперпендикулярность не определена (нужно больше 2)");
        }
    }
    if (params.CamRS >= 1 && params.CamRS <= kCameras && table.count[params.CamRS] <= 3) {
        note(params.CamRS, "разброс шага не определен (нужно больше 3)");
    }
    return notes;
}

// The maxima are truncated toward zero before the calibration lookup. No circle, or a non-finite
// diameter, stores 0.
void workbenchDiameter(WorkbenchGeometry& wb, const SelectedCoils& selected, const Calibration& calibration,
                       const MathParams& params) {
    auto maxDistance = [&](int c) {
        return cameraDistance(calibration, params, c, static_cast<std::int64_t>(std::trunc(selected[c].maxValue)));
    };
    const float d1 = maxDistance(1);
    const float d4 = maxDistance(4);
    const float d3 = maxDistance(3);
    const Point2 a{params.gx[1], d1};
    const Point2 b{static_cast<double>(params.Va) - d4, params.gx[4]};
    const Point2 c{params.gx[3], static_cast<double>(params.Vb) - d3};
    // These two values are the reference that workbenchNonPerpendicularity later measures its
    // shift against.
    wb.rememberedD1 = d1;
    wb.rememberedX4 = params.Va - d4;
    const std::optional<double> r = circleRadiusBisector(a, b, c);
    const float d = r ? static_cast<float>(2.0 * *r) : 0.0F;
    wb.diameter = std::isfinite(d) ? d : 0.0F;
}

void workbenchNonPerpendicularity(WorkbenchGeometry& wb, const SelectedCoils& selected, const Calibration& calibration,
                                  const MathParams& params) {
    auto maxDistance = [&](int c) {
        return cameraDistance(calibration, params, c, static_cast<std::int64_t>(std::trunc(selected[c].maxValue)));
    };
    const double d1 = maxDistance(1);
    const double x4 = static_cast<double>(params.Va) - maxDistance(4);
    const double delta1 = std::fabs(d1 - wb.rememberedD1);
    const double delta4 = std::fabs(x4 - wb.rememberedX4);
    // Length of the shift of camera 1's distance and camera 4's x since workbenchDiameter ran,
    // scaled by 1.3.
    wb.nonPerp = static_cast<float>(std::sqrt(delta1 * delta1 + delta4 * delta4) * 1.3);
}

std::string workbenchDiameterCaption(float diameter) {
    char buf[64];
    // %5.2f pads to five characters with two decimals: 3.5 gives " 3.50", 12.3456 gives "12.35".
    std::snprintf(buf, sizeof buf, "D(нар)=%5.2f", static_cast<double>(diameter));
    return buf;
}

} // namespace veltron::math
