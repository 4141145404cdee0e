// The fuzz checks of the parameter parsers on a short, fixed budget inside the normal suite:
// random bytes and mutations of typical inputs (SQL texts, stored forms of every version).
#include "tests/params/fuzz_params_input.h"

#include "components/Params.h"
#include "host/classes/Stream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace rowfeed;

namespace {

// A literal's bytes, zero bytes included.
template <std::size_t N>
std::string Bytes(const char (&Literal)[N])
{
    // N counts the closing zero of the literal, hence N - 1. Passing the length keeps inner zeros:
    // "\0\1" has N = 3 and gives two bytes.
    return std::string(Literal, N - 1);
}

// Builds a stored form with the current writer, covering a text, an integer, a date-time, a blob
// and a parameter without type or value, so mutations start from input the reader accepts.
std::string StoredSample()
{
    TParams L;
    L.CreateParam(ftUnknown, "s", ptInput)->SetAsString("O'Brien");
    L.CreateParam(ftUnknown, "i", ptOutput)->SetAsInteger(-5);
    L.CreateParam(ftUnknown, "d", ptInput)->SetAsDateTime(36526.25);
    L.CreateParam(ftUnknown, "b", ptInput)->SetAsBlob(Bytes("\0\1"));
    L.CreateParam(ftUnknown, "u", ptUnknown);
    host::TMemoryStream S;
    L.WriteBinaryData(S);
    return "\1" + std::string(S.Bytes().begin(), S.Bytes().end());
}

// The leading byte belongs to the fuzz input, not to the text: 0 stands before the SQL seeds and 1
// before the stored forms.
std::vector<std::string> Seeds()
{
    return {
        Bytes("\0select * from t where a = :a and b = :b\r\n"),
        Bytes("\0where x in (:a,:b) and y = ':c' and z = 10::30"),
        Bytes("\0where x = :\"my param\" or y = :'q' or :idx = :id"),
        Bytes("\0where s <> '5\"' and s = ':c' and [it's] = :d -- :e\r\n/* :f /* */ */ and n = 10-:g"),
        StoredSample(),
        Bytes("\1\2\0\1\0\0\0\4\0\0\0name\1\3\4\0\0\0\7\0\0\0\0\1"),
    };
}

// There is nothing to compare afterwards; an input passes if the call returns.
void Feed(const std::string& Input)
{
    FuzzParamsInput(reinterpret_cast<const std::uint8_t*>(Input.data()), Input.size());
}

}  // namespace

TEST(ParamFuzz, SeedsPassTheChecks)
{
    for (const auto& S : Seeds())
        Feed(S);
}

TEST(ParamFuzz, RandomBytes)
{
    // A fixed seed gives the same inputs on each run, so a failure can be repeated. Lengths run
    // from 0 to 63.
    std::mt19937 Random(20240131);
    for (int I = 0; I < 2000; ++I) {
        std::string Input(Random() % 64, '\0');
        for (char& C : Input)
            C = static_cast<char>(Random());
        Feed(Input);
    }
}

TEST(ParamFuzz, MutatedSeeds)
{
    std::mt19937 Random(7);
    const auto All = Seeds();
    // The length is given because the set contains a zero byte. It favours characters that open,
    // close or separate things in SQL.
    const std::string Alphabet(":'\"\r\n ,;)(\0\1\2\377abc[]-/*", 22);
    for (int I = 0; I < 4000; ++I) {
        std::string Input = All[Random() % All.size()];
        for (int Edits = 1 + Random() % 4; Edits > 0; --Edits) {
            // Position 0 is left alone, so a mutated seed stays with its parser. With 5 bytes the
            // range is 1 to 4; with a single byte it is 1, past the end, where only the insertion
            // does anything.
            const std::size_t At = 1 + Random() % (Input.size() > 1 ? Input.size() - 1 : 1);
            switch (Random() % 3) {
            case 0: if (At < Input.size()) Input[At] = static_cast<char>(Random()); break;
            case 1: Input.insert(Input.begin() + std::min(At, Input.size()), Alphabet[Random() % Alphabet.size()]); break;
            default: if (At < Input.size()) Input.erase(At, 1 + Random() % 3); break;
            }
        }
        Feed(Input);
    }
}
