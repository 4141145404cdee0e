// Drives arbitrary bytes through the parameter parsers and checks what must always hold:
// - the scan and the substitution finish on any text; the substituted text ends with the
//   appended blank and holds no zero byte that the text did not;
// - every text literal reads back, by SQL's rules, as exactly the value it was made from;
// - the stored-form reader reads nothing past its block, refuses with a documented error and
//   then leaves the collection as it was, and what it accepts writes and reads back stably.
#include "tests/params/fuzz_params_input.h"

#include "components/ParamText.h"
#include "components/Params.h"
#include "host/classes/Stream.h"
#include "host/sysutils/Exceptions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace rowfeed;

namespace {

void Check(bool Condition, const char* What)
{
    if (!Condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", What);
        std::abort();
    }
}

bool IsDocumented(const host::Exception& E)
{
    return dynamic_cast<const host::EReadError*>(&E) || dynamic_cast<const host::EWriteError*>(&E)
        || dynamic_cast<const host::EDatabaseError*>(&E) || dynamic_cast<const host::EConvertError*>(&E)
        || dynamic_cast<const host::EVariantError*>(&E);
}

// Reads a literal made of 'quoted' pieces and CHAR(0) joined by +, optionally in
// parentheses, as the server would; the whole literal must be used up.
bool DecodeTextLiteral(const std::string& L, std::string& Value)
{
    std::size_t I = 0;
    const bool Paren = !L.empty() && L[0] == '(';
    if (Paren)
        ++I;
    for (;;) {
        if (L.compare(I, 7, "CHAR(0)") == 0) {
            Value += '\0';
            I += 7;
        } else if (I < L.size() && L[I] == '\'') {
            for (++I;; ++I) {
                if (I >= L.size())
                    return false;
                if (L[I] == '\'') {
                    if (I + 1 < L.size() && L[I + 1] == '\'') {
                        Value += '\'';
                        ++I;
                        continue;
                    }
                    ++I;
                    break;
                }
                Value += L[I];
            }
        } else {
            return false;
        }
        if (I < L.size() && L[I] == '+') {
            ++I;
            continue;
        }
        break;
    }
    if (Paren) {
        if (I >= L.size() || L[I] != ')')
            return false;
        ++I;
    }
    return I == L.size();
}

template <class T>
T Take(const std::uint8_t* Data, std::size_t Size, std::size_t At)
{
    T Value{};
    if (Size > 0)
        for (std::size_t I = 0; I < sizeof Value; ++I)
            reinterpret_cast<unsigned char*>(&Value)[I] = Data[(At + I) % Size];
    return Value;
}

void GiveValue(TParam& P, int Kind, const std::string& Text, const std::uint8_t* Data, std::size_t Size,
               std::size_t At)
{
    const std::string Piece = Text.substr(std::min(At, Text.size()), At % 23);
    switch (Kind % 9) {
    case 0: P.SetAsString(Piece); break;
    case 1: P.SetAsMemo(Piece); break;
    case 2: P.SetAsBlob(Piece); break;
    case 3: P.SetAsInteger(Take<int>(Data, Size, At)); break;
    case 4: P.SetAsFloat(Take<double>(Data, Size, At)); break;
    case 5: P.SetAsDateTime(Take<double>(Data, Size, At)); break;
    case 6: P.SetAsBCD(host::Currency::FromRaw(Take<std::int64_t>(Data, Size, At))); break;
    case 7: P.Clear(); break;
    default: break;    // never given a value
    }
}

void FuzzText(const std::uint8_t* Data, std::size_t Size)
{
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    for (const auto& M : FindParamMarkers(Text))
        Check(M.Start < M.End && M.End <= Text.size() && Text[M.Start] == ':', "marker inside the text");
    TParams L;
    ScanParamNames(Text, &L);
    for (int I = 0; I < L.Count(); ++I) {
        TParam& P = L.GetParam(I);
        GiveValue(P, Data[static_cast<std::size_t>(I) % Size] + I, Text, Data, Size, static_cast<std::size_t>(I) * 7);
        if (!P.IsNull() && (P.DataType() == ftString || P.DataType() == ftMemo)) {
            std::string Back;
            Check(DecodeTextLiteral(ParamLiteral(P), Back) && Back == P.GetAsString(), "text literal reads back");
        }
    }
    // A list built by hand: the scanned names in reverse order and pieces of the text as
    // names, so that replacements compete for overlapping markers.
    TParams Hand;
    for (int I = L.Count() - 1; I >= 0; --I)
        Hand.CreateParam(ftUnknown, L.GetParam(I).Name(), ptUnknown)->SetAsInteger(I);
    for (std::size_t At = 0; At < Text.size(); At += 5)
        Hand.CreateParam(ftUnknown, Text.substr(At, Data[At] % 6), ptUnknown)->SetAsString(Text.substr(At, 3));
    for (const TParams* List : {&L, &Hand}) {
        try {
            const std::string Sql = SubstituteParams(*List, Text);
            Check(!Sql.empty() && Sql.back() == ' ', "appended blank");
            Check(std::count(Sql.begin(), Sql.end(), '\0') <= std::count(Text.begin(), Text.end(), '\0'),
                  "no zero byte added");
        } catch (const host::Exception& E) {
            Check(IsDocumented(E), E.what());
        }
    }
}

std::string Written(const TParams& L)
{
    host::TMemoryStream S;
    L.WriteBinaryData(S);
    return std::string(S.Bytes().begin(), S.Bytes().end());
}

void ReadFrom(TParams& L, const std::string& Bytes)
{
    // The block sits inside a larger stream: the reader must stop at its own end.
    host::TMemoryStream S;
    S.WriteBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
    S.SetPosition(0);
    L.ReadBinaryData(S);
    Check(S.Position() <= static_cast<std::int64_t>(Bytes.size()), "read within the block");
}

void FuzzStoredForm(const std::uint8_t* Data, std::size_t Size)
{
    const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
    TParams L, Before;
    L.CreateParam(ftUnknown, "kept", ptInput)->SetAsInteger(1);
    Before.Assign(&L);
    try {
        ReadFrom(L, Bytes);
    } catch (const host::Exception& E) {
        Check(IsDocumented(E), E.what());
        Check(L.IsEqual(Before), "refused block leaves the list as it was");
        return;
    }
    std::string First;
    try {
        First = Written(L);
    } catch (const host::Exception& E) {
        Check(IsDocumented(E), E.what());
        return;
    }
    TParams Again;
    ReadFrom(Again, First);
    Check(Written(Again) == First, "written form reads back stably");
}

}  // namespace

void FuzzParamsInput(const std::uint8_t* Data, std::size_t Size)
{
    if (Size == 0)
        return;
    if (Data[0] & 1)
        FuzzStoredForm(Data + 1, Size - 1);
    else if (Size > 1)
        FuzzText(Data + 1, Size - 1);
}
