// A user defaults file as another program (or a broken disk) may have left it. Opening it
// never fails; what it reads as survives the next write unchanged, and a file that is not a
// domain this code wrote is kept aside rather than replaced.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <variant>

#include "Fuzz/FuzzSupport.h"
#include "Platform/Preferences/UserDefaults.h"

using corvaline::PreferenceValue;
using corvaline::UserDefaults;

namespace {

// NaN is stored too and equals itself here.
bool same(const PreferenceValue& a, const PreferenceValue& b) {
    const double* x = std::get_if<double>(&a);
    const double* y = std::get_if<double>(&b);
    if (x && y && std::isnan(*x) && std::isnan(*y)) return true;
    return a == b;
}

bool same(const std::map<std::string, PreferenceValue>& a, const std::map<std::string, PreferenceValue>& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i->first != j->first || !same(i->second, j->second)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const corvaline::fuzz::ScratchDirectory scratch;
    scratch.reset();
    {
        std::ofstream file(scratch.path() / "fuzz.json", std::ios::binary);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto defaults = UserDefaults::open("fuzz", scratch.path());
    const auto read = defaults->dictionaryRepresentation();
    // A key no input can hold with this value, so the write changes the file.
    CORVALINE_FUZZ_CHECK(defaults->setText("\x01written", "by the fuzzer"));

    auto reopened = UserDefaults::open("fuzz", scratch.path());
    auto reread = reopened->dictionaryRepresentation();
    CORVALINE_FUZZ_CHECK(reread.erase("\x01written") == 1);
    auto expected = read;
    expected.erase("\x01written");
    CORVALINE_FUZZ_CHECK(same(expected, reread));
    return 0;
}
