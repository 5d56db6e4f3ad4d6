/*
 * Builds the in-memory catalogue of series, bogies, spring types, set types and spring-to-bogie
 * bindings from database rows. The store and set methods accept only the next 1-based number
 * within a capacity, so entries must be added in order 1, 2, 3 and so on. Each row is narrowed
 * into float fields on the way in, with saturation at the float range. Lookups take 1-based
 * numbers and return a shared empty entry for any number out of range instead of failing. clear
 * empties everything before a reload.
 */
#include "core/catalogue.h"

#include <limits>

namespace veltron {

namespace {

// Narrowing of a column value to a 32-bit float field. Values beyond the float range
// saturate instead of becoming infinite, so no non-finite value enters the catalogue.
float toFloat(long double v) {
    constexpr long double kMax = std::numeric_limits<float>::max();
    // For example, 1e39 returns the largest float (about 3.4e38) rather than infinity.
    if (v > kMax) {
        return std::numeric_limits<float>::max();
    }
    if (v < -kMax) {
        return -std::numeric_limits<float>::max();
    }
    return static_cast<float>(v);
}

ParamBlock makeBlock(const ParamBlockRow& r) {
    ParamBlock b;
    b.nominal = toFloat(r.nominal);
    b.Mul = toFloat(r.Mul);
    b.Add = toFloat(r.Add);
    b.Midd = toFloat(r.Midd);
    // Only the low 8 bits of Rt are kept, so 257 becomes 1.
    b.Rt = static_cast<std::uint8_t>(static_cast<std::uint64_t>(r.Rt) & 0xFFU);
    // The limits are derived in extended precision from the column values, then narrowed.
    b.Max = toFloat(static_cast<long double>(r.nominal) + static_cast<long double>(r.plus));
    b.Min = toFloat(static_cast<long double>(r.nominal) + static_cast<long double>(r.minus));
    return b;
}

// Shared empty results that lookups return by reference for out-of-range numbers; they live as
// long as the program.
const std::string kEmptyName;
const SpringType kEmptySpring{};
const ParamBlock kEmptyBlock{};
const _xKompl kEmptySet{};
const std::vector<std::int32_t> kNoBindings;

} // namespace

// Returns the first n UTF-8 characters, counting every byte that is not of the form 10xxxxxx as
// the start of a character. The cut is made where character n+1 begins, so a multibyte character
// is never split. For example, "Пружина" (14 bytes) with n = 3 gives the first 6 bytes, "Пру". A
// string of n characters or fewer comes back whole.
std::string cutToCharacters(const std::string& utf8, std::size_t n) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if ((c & 0xC0U) != 0x80U) { // a lead byte starts a character
            if (chars == n) {
                return utf8.substr(0, i);
            }
            ++chars;
        }
    }
    return utf8;
}

SpringType makeSpringType(const SpringTypeRow& row) {
    SpringType t;
    t.name = cutToCharacters(row.name, Catalogue::kNameLength);
    t.Prutok = toFloat(row.Prutok);
    t.Delta = toFloat(row.Delta);
    t.PHS = toFloat(row.PHS);
    t.PLS = toFloat(row.PLS);
    t.PHU = toFloat(row.PHU);
    t.PLU = toFloat(row.PLU);
    t.Prost = toFloat(row.Prost);
    // Mode keeps its low 32 bits, read back as a signed value.
    t.Mode = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(row.Mode)));
    // Only the low 16 bits of each mask are kept.
    t.Mask1 = static_cast<std::uint16_t>(static_cast<std::uint64_t>(row.Mask1) & 0xFFFFU);
    t.Mask2 = static_cast<std::uint16_t>(static_cast<std::uint64_t>(row.Mask2) & 0xFFFFU);
    // innerDiameter is 1 when the row has no outer diameter; block 1 then holds the inner-diameter
    // group.
    t.innerDiameter = row.outerDiameter ? 0 : 1;
    // Blocks are stored at 1..kSlotCount; block 0 keeps its default.
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        t.block[static_cast<std::size_t>(slot)] = makeBlock(row.block[static_cast<std::size_t>(slot)]);
    }
    return t;
}

// Maps a ParamComp row to _xKompl. The Vpd columns become the HpodNagr fields, with Max and Min
// derived as in makeBlock, and group limits 1..5 go to g1..g5.
_xKompl makeSetType(const SetTypeRow& r) {
    _xKompl k;
    k.Name = r.Name;
    k.HpodNagr = toFloat(r.VpdMidt);
    k.HpodNagrAdd = toFloat(r.VpdAdd);
    k.HpodNagrMul = toFloat(r.VpdMul);
    k.HpodNagrMax = toFloat(static_cast<long double>(r.VpdMidt) + static_cast<long double>(r.VpdPlus));
    k.HpodNagrMin = toFloat(static_cast<long double>(r.VpdMidt) + static_cast<long double>(r.VpdMinus));
    k.PHS = toFloat(r.PHS);
    k.PHU = toFloat(r.PHU);
    k.PLS = toFloat(r.PLS);
    k.PLU = toFloat(r.PLU);
    k.g1min = toFloat(r.gmin[1]);
    k.g1max = toFloat(r.gmax[1]);
    k.g2min = toFloat(r.gmin[2]);
    k.g2max = toFloat(r.gmax[2]);
    k.g3min = toFloat(r.gmin[3]);
    k.g3max = toFloat(r.gmax[3]);
    k.Tip = static_cast<std::uint8_t>(static_cast<std::uint64_t>(r.Type) & 0xFFU);
    k.Ngr = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(r.NGR)));
    k.g4min = toFloat(r.gmin[4]);
    k.g4max = toFloat(r.gmax[4]);
    k.g5min = toFloat(r.gmin[5]);
    k.g5max = toFloat(r.gmax[5]);
    return k;
}

// Number n is kept at vector index n-1.
const std::string& Catalogue::seriesName(int n) const {
    return n >= 1 && n <= seriesCount() ? series_[static_cast<std::size_t>(n - 1)] : kEmptyName;
}

const std::string& Catalogue::bogieName(int n) const {
    return n >= 1 && n <= bogieCount() ? bogies_[static_cast<std::size_t>(n - 1)] : kEmptyName;
}

const SpringType& Catalogue::springType(int n) const {
    return n >= 1 && n <= springTypeCount() ? springs_[static_cast<std::size_t>(n - 1)] : kEmptySpring;
}

// Both a bad slot and a bad spring number give an empty block; a bad n reaches springType's empty
// entry.
const ParamBlock& Catalogue::parameterBlock(int n, int slot) const {
    if (slot < 1 || slot > kSlotCount) {
        return kEmptyBlock;
    }
    return springType(n).block[static_cast<std::size_t>(slot)];
}

// bindings_ is indexed directly by bogie number. No list exists past kBindingBogieCapacity, so
// such bogies always report no springs.
const std::vector<std::int32_t>& Catalogue::boundSpringTypes(int bogie) const {
    if (bogie < 1 || bogie > bogieCount() || bogie > kBindingBogieCapacity) {
        return kNoBindings;
    }
    return bindings_[static_cast<std::size_t>(bogie)];
}

const _xKompl& Catalogue::setType(int n) const {
    return n >= 1 && n <= setTypeCount() ? sets_[static_cast<std::size_t>(n - 1)] : kEmptySet;
}

bool Catalogue::setSeriesName(int n, std::string name) {
    // Appending only: n must be exactly the next number and within capacity. Any other n,
    // including a repeat, returns false and changes nothing.
    if (n != seriesCount() + 1 || n > kSeriesCapacity) {
        return false;
    }
    series_.push_back(std::move(name));
    return true;
}

bool Catalogue::setBogieName(int n, std::string name) {
    if (n != bogieCount() + 1 || n > kBogieCapacity) {
        return false;
    }
    bogies_.push_back(std::move(name));
    return true;
}

bool Catalogue::storeSpringType(int n, const SpringTypeRow& row) {
    if (n != springTypeCount() + 1 || n > kSpringCapacity) {
        return false;
    }
    springs_.push_back(makeSpringType(row));
    return true;
}

bool Catalogue::storeSetType(int n, const SetTypeRow& row) {
    if (n != setTypeCount() + 1 || n > kSetCapacity) {
        return false;
    }
    sets_.push_back(makeSetType(row));
    return true;
}

// Empties every bogie's list, keeping names and types.
void Catalogue::clearBindings() {
    for (auto& list : bindings_) {
        list.clear();
    }
}

// The checks run in order: bogie, then spring, then room in the list. The spring number is checked
// against capacity, not against the loaded count, and repeats are not rejected.
Catalogue::BindResult Catalogue::addBinding(int s, int b) {
    if (b < 1 || b > bogieCount() || b > kBindingBogieCapacity) {
        return BindResult::BadBogie;
    }
    if (s < 1 || s > kSpringCapacity) {
        return BindResult::BadSpring;
    }
    auto& list = bindings_[static_cast<std::size_t>(b)];
    if (list.size() >= static_cast<std::size_t>(kBindingsPerBogie)) {
        return BindResult::ListFull;
    }
    list.push_back(s);
    return BindResult::Added;
}

// Resets to the empty state that the load expects before it stores number 1.
void Catalogue::clear() {
    series_.clear();
    bogies_.clear();
    springs_.clear();
    sets_.clear();
    clearBindings();
}

} // namespace veltron
