// Runs the stored-form fuzz entry over seeded mutations of valid forms, so every build (the
// sanitizer builds above all) exercises the paths a fuzzer would.
#include "tests/classes/fuzz_form_input.h"
#include "tests/sysutils/Mutation.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

TEST(FormFuzz, MutatedFormsAreReadOrRefused) {
    const std::vector<std::string> Seeds = {
        "object Form1: TSample\n  Caption = 'It''s'#13#10'x' + 'y'\n  Count = $10\n  Active = True\n"
        "  Color = clBlue\n  Options = [soA, soC]\n  Ratio = 1.5E-7\n  Lines.Strings = (\n    'a'\n    'b')\n"
        "  Font.Size = 12\n  Data = {\n    0100FF}\n  object A: TSample\n    Link = B\n  end\n"
        "  object B: TDerived\n    Link = Form1\n    Extra = 1\n  end\nend\n",
        "object X: TSample\n Lines = ('x' 'y')\n Ratio = -INF\n object TSample\n end\nend",
        "",
    };
    const std::string Alphabet = "objectend:=[](){}'#$+-., \n0123456789ABCFEsoTSamplLinkX\xC3\xA4";
    std::mt19937 Random(20240131);
    for (const std::string& Seed : Seeds) {
        for (int Round = 0; Round < 400; ++Round) {
            const std::string Input = Mutated(Seed, Alphabet, Random);
            FuzzFormInput(reinterpret_cast<const std::uint8_t*>(Input.data()), Input.size());
        }
    }
    SUCCEED();
}
