/*
 * Converts between civil dates and the stored day count, where day 0 is 1899-12-30 and the
 * fraction of a day holds the time of day. It also builds the zero-padded measurement and set
 * names and fills records with emulated values. All emulation draws come from a RandomSource.
 * fillSpringRecord gives each slot a value around the catalogue's middle value, injectRejects may
 * then push some slots above their maximum, and emulateSetValues does both steps for a set record
 * in one call.
 */
#include "results/data.h"

#include <cmath>

namespace veltron {

namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counts years from March so that the leap day falls at the end of the year: January and
    // February belong to the previous year, and doy numbers March 1 as 0.
    y -= m <= 2 ? 1 : 0;
    // Eras of 400 years repeat exactly every 146097 days; subtracting 399 first makes the division
    // round down for negative years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 moves day 0 to 1970-01-01; civilFromDays adds the same offset back before splitting
    // the count.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of daysFromCivil. Splits the day number into era, day of era, year of era and a
// March-based day of year, then maps the month back to 1..12 and adds one year for January and
// February.
void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0));
}

// Day number of the stored epoch. It is negative because it lies before 1970; toDays subtracts it
// and fromDays adds it back.
const std::int64_t kEpoch1899 = daysFromCivil(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;

} // namespace

std::string slotName(int slot, bool innerDiameter) {
    switch (slot) {
    case kSlotDiameter:
        return std::string("Диаметр ") + (innerDiameter ? "внутренний" : "наружный");
    case kSlotHeight:
        return "Высота";
    case kSlotPitchDifference:
        return "Разность шагов";
    case kSlotNonPerpendicularity:
        return "Неперпендикулярность";
    case kSlotDeflection:
        return "Стрела прогиба";
    case kSlotResidualDeformation:
        return "Остаточная деформация";
    default:
        return {};
    }
}

// Index 0 is an empty placeholder so the slot number indexes the table directly; slots outside
// 1..kSlotCount give an empty name.
const char* slotColumn(int slot) {
    static const char* const kColumns[] = {"", "Dia", "Vis", "ByStep", "NoPerp", "Arrow", "Def"};
    return slot >= 1 && slot <= kSlotCount ? kColumns[slot] : "";
}

// Example: 1899-12-31 12:00 gives whole 1 plus 43200000 ms / 86400000 = 1.5.
double toDays(const text::DateTime& t) {
    const std::int64_t day = daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
    const double ms = ((t.hour * 60.0 + t.minute) * 60.0 + t.second) * 1000.0 + t.millisecond;
    const double whole = static_cast<double>(day - kEpoch1899);
    // Before 1899-12-30 the time counts away from zero, as the stored date format counts it
    // (day -1.25 is 29.12.1899 06:00).
    return whole >= 0 ? whole + ms / kMsPerDay : whole - ms / kMsPerDay;
}

// Non-finite input returns a default-constructed DateTime.
text::DateTime fromDays(double days) {
    text::DateTime t;
    if (!std::isfinite(days)) {
        return t;
    }
    const double whole = std::trunc(days);
    // Rounded to the millisecond, so a stored value reads back as the time it was made.
    auto ms = static_cast<std::int64_t>(std::llround(std::fabs(days - whole) * kMsPerDay));
    auto day = static_cast<std::int64_t>(whole);
    // A fraction such as 0.9999999999 rounds to a full day of milliseconds. That day is carried
    // into the date, away from zero for negative values, leaving ms 0.
    if (ms >= static_cast<std::int64_t>(kMsPerDay)) {
        ms -= static_cast<std::int64_t>(kMsPerDay);
        day += days >= 0 ? 1 : -1;
    }
    civilFromDays(day + kEpoch1899, t.year, t.month, t.day);
    t.millisecond = static_cast<int>(ms % 1000);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.minute = static_cast<int>(ms / 60000 % 60);
    t.hour = static_cast<int>(ms / 3600000);
    return t;
}

// Adds one zero for each limit the counter is below, padding to four digits: 7 gives 0007, 42
// gives 0042, and 12345 stays as it is.
std::string formatCounter(std::int32_t counter) {
    std::string out;
    for (const std::int32_t limit : {1000, 100, 10}) {
        if (counter < limit) {
            out += '0';
        }
    }
    return out + std::to_string(counter);
}

// Counter, a dash, then day and month with two digits each and the year with four: counter 7 on
// day 5 of month 3 gives 0007-0503 followed by the year.
std::string makeMeasurementName(std::int32_t counter, const text::DateTime& date) {
    const auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    std::string year = std::to_string(date.year);
    while (year.size() < 4) {
        year.insert(year.begin(), '0');
    }
    return formatCounter(counter) + "-" + two(date.day) + two(date.month) + year;
}

std::string makeSetName(std::int32_t counter, const text::DateTime& date) {
    return "K" + makeMeasurementName(counter, date);
}

// A non-positive n gives 0 without drawing from the engine.
int RandomSource::random(int n) {
    if (n <= 0) {
        return 0;
    }
    // Multiply-shift maps the 32-bit draw onto 0..n-1 identically on every platform.
    return static_cast<int>((static_cast<std::uint64_t>(engine_()) * static_cast<std::uint64_t>(n)) >> 32);
}

float emulationFiller(const ParamBlock& block, RandomSource& rng) {
    int n = 0;
    // Rt picks the range handed to rng.step. An Rt outside 1..5 returns the middle value unchanged
    // and draws nothing.
    switch (block.Rt) {
    case 1:
        n = 4;
        break;
    case 2:
        n = 6;
        break;
    case 3:
        n = 11;
        break;
    case 4:
        n = 21;
        break;
    case 5:
        n = 51;
        break;
    default:
        return block.Midd;
    }
    return static_cast<float>(static_cast<double>(block.Midd) + static_cast<double>(rng.step(n)));
}

void fillSpringRecord(_xZamer& record, std::int32_t springType, const Catalogue& catalogue, const OperatorState& state,
                      const text::DateTime& now, RandomSource& rng) {
    // Names the record after the operator's current spring counter and stamps it with now. Kind 0,
    // chassis, series and train come from the operator state and the catalogue.
    record.Name = makeMeasurementName(state.NOWSPRING, now);
    record.DataTime = toDays(now);
    record.Vid_zamera = 0;
    record.Ch = state.CHASSIE;
    record.Se = catalogue.seriesName(state.SERIA);
    record.Po = state.TRAIN;
    record.Nsping = springType;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        record.List[static_cast<std::size_t>(slot)] = emulationFiller(catalogue.parameterBlock(springType, slot), rng);
    }
}

bool injectRejects(_xZamer& record, const Catalogue& catalogue, const Settings& settings, RandomSource& rng) {
    if (!settings.Emul || !settings.BrakGenerate) {
        return false;
    }
    // One draw decides whether this record gets rejects: with BrakPersent 10, draws 0..9 out of
    // 0..99 pass, about one record in ten.
    if (rng.random(100) >= settings.BrakPersent) {
        return false;
    }
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        // Each slot independently has a one-in-five chance to be set above its catalogue maximum.
        // The function returns true even when no slot was picked.
        if (rng.random(100) < 20) {
            const float max = catalogue.parameterBlock(record.Nsping, slot).Max;
            record.List[static_cast<std::size_t>(slot)] =
                static_cast<float>(static_cast<double>(max) + static_cast<double>(rng.step(51)));
        }
    }
    return true;
}

void emulateSetValues(_xKZamer& record, const _xKompl& setType, const Settings& settings, RandomSource& rng) {
    record.List = static_cast<float>(static_cast<double>(setType.HpodNagr) + static_cast<double>(rng.step(4)));
    const int free = rng.random(12);
    // v lies 49 to 60 above List. It is computed before a reject overwrites List, so it keeps
    // following the unrejected value.
    record.v = static_cast<float>(free + static_cast<double>(record.List) + 49.0);
    // This checks only BrakGenerate, not Emul as injectRejects does.
    if (settings.BrakGenerate && rng.random(100) < settings.BrakPersent) {
        const int over = rng.random(5);
        record.List = static_cast<float>(over + static_cast<double>(setType.HpodNagrMax));
    }
}

} // namespace veltron
