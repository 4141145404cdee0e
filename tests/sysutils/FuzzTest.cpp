// Runs the fuzz entry point over a fixed set of inputs: texts near the forms the parsers
// accept, mutated byte by byte from a seeded generator, so every build (the sanitizer builds
// above all) exercises the paths a fuzzer would.
#include "fuzz_sysutils_input.h"
#include "tests/sysutils/Mutation.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

TEST(SysutilsFuzz, MutatedTextsAreParsedOrRefused) {
    const std::vector<std::string> Seeds = {
        "12", " -7 ", "$1F", "1.5e308", "1e-400", "12.34567", "True", "2024-01-31 14:05:09.123",
        "2:05 PM", "%s %d %.6d %-*.*f %1:x %p %%", "#,##0.00;(#,##0);'zero'", "0.00E+00",
        "dddd d mmmm yyyy hh:nn:ss.zzz am/pm 'lit' \"lit\" c t tt", "\xC3\xA4\xCE\xA3\xFF\xC3",
        "%*d", "%99999999999999999999d", "0000000000000000000000.0000000000E+0000000", "",
    };
    std::mt19937 Random(20240131);
    const std::string Alphabet = "%0123456789.-+*:;,#eEsdxfgnupyYmMdDhHnNsSzZtTaA/'\" \xC3\xA4";
    for (const std::string& Seed : Seeds) {
        for (int Round = 0; Round < 200; ++Round) {
            const std::string Input = Mutated(Seed, Alphabet, Random);
            FuzzSysutilsInput(reinterpret_cast<const std::uint8_t*>(Input.data()), Input.size());
        }
    }
}

}  // namespace
