// Drives arbitrary bytes through the parameter parsers and checks what must always hold:
// - the scan and the substitution finish on any text; the substituted text ends with the
//   appended blank and holds no zero byte that the text did not;
// - every text literal reads back, by SQL's rules, as exactly the value it was made from;
// - substitution never changes what the server reads outside the literals the values produce:
//   no marker inside a string, a quoted or bracketed name or a comment is replaced, every
//   literal is whole tokens of its own, and every other character of the text stays in the
//   same kind of token, starting a token exactly where it did;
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
#include <vector>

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

// How the server reads a text, character by character: the kind of token each one belongs to
// and where that token starts. Written apart from the components' own scanner, from the
// server's rules: '' "" and ]] inside their pieces, -- to the line end, /* */ nesting.
enum TTokenKind { tkCode, tkString, tkQuotedName, tkBracketedName, tkLineComment, tkBlockComment };

struct TReading {
    std::vector<TTokenKind> Kind;
    std::vector<std::size_t> TokenStart;    // a code character is a token of its own
};

TReading ReadAsServer(const std::string& T)
{
    TReading R;
    R.Kind.resize(T.size());
    R.TokenStart.resize(T.size());
    std::size_t I = 0;
    while (I < T.size()) {
        std::size_t End = I + 1;
        TTokenKind Kind = tkCode;
        const char C = T[I];
        const char Next = I + 1 < T.size() ? T[I + 1] : '\0';
        if (C == '\'' || C == '"' || C == '[') {
            Kind = C == '\'' ? tkString : C == '"' ? tkQuotedName : tkBracketedName;
            const char Close = C == '[' ? ']' : C;
            End = T.size();
            for (std::size_t J = I + 1; J < T.size(); ++J) {
                if (T[J] != Close)
                    continue;
                if (J + 1 < T.size() && T[J + 1] == Close) {
                    ++J;
                    continue;
                }
                End = J + 1;
                break;
            }
        } else if (C == '-' && Next == '-') {
            Kind = tkLineComment;
            End = I;
            while (End < T.size() && T[End] != '\r' && T[End] != '\n')
                ++End;
        } else if (C == '/' && Next == '*') {
            Kind = tkBlockComment;
            int Depth = 0;
            End = T.size();
            for (std::size_t J = I; J + 1 < T.size(); ++J) {
                if (T[J] == '/' && T[J + 1] == '*') {
                    ++Depth;
                    ++J;
                } else if (T[J] == '*' && T[J + 1] == '/') {
                    ++J;
                    if (--Depth == 0) {
                        End = J + 1;
                        break;
                    }
                }
            }
        }
        for (std::size_t J = I; J < End; ++J) {
            R.Kind[J] = Kind;
            R.TokenStart[J] = I;
        }
        I = End;
    }
    return R;
}

bool IsComment(TTokenKind Kind) { return Kind == tkLineComment || Kind == tkBlockComment; }

void CheckTokenStructure(const TParams& List, const std::string& Text, const std::string& Sql)
{
    const std::string Source = Text + " ";
    const auto Plan = ParamReplacements(List, Text);
    const TReading Before = ReadAsServer(Source);
    const TReading After = ReadAsServer(Sql);
    std::string Built;
    std::size_t From = 0;
    // Source[P] is Sql[Q].
    const auto KeepsItsToken = [&](std::size_t P, std::size_t Q) {
        Check(Q < Sql.size(), "the substitution holds the whole text");
        Check(Before.Kind[P] == After.Kind[Q], "text outside the literals keeps its kind of token");
        Check((Before.TokenStart[P] == P) == (After.TokenStart[Q] == Q), "and starts a token where it did");
    };
    for (const auto& R : Plan) {
        Check(Before.Kind[R.Start] == tkCode, "no marker replaced inside a string, a name or a comment");
        for (; From < R.Start; ++From) {
            KeepsItsToken(From, Built.size());
            Built += Source[From];
        }
        const std::size_t LiteralStart = Built.size();
        Built += R.Literal;
        const std::size_t LiteralEnd = Built.size();
        Check(LiteralEnd <= Sql.size(), "the substitution holds every literal");
        Check(LiteralStart == LiteralEnd || After.TokenStart[LiteralStart] == LiteralStart, "a literal starts a token");
        Check(LiteralEnd == Sql.size() || After.TokenStart[LiteralEnd] == LiteralEnd, "a literal ends its last token");
        for (std::size_t Q = LiteralStart; Q < LiteralEnd; ++Q)
            Check(!IsComment(After.Kind[Q]), "a literal holds no comment");
        From = R.Start + R.Length;
    }
    // The blank the substitution appends is its own: a piece the text leaves open takes it in
    // the text alone, and the literal of a marker that ran to the end of the text leaves it out.
    for (; From < Text.size(); ++From) {
        KeepsItsToken(From, Built.size());
        Built += Source[From];
    }
    Built += ' ';
    Check(Built == Sql, "the substitution is the replacements applied");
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
            CheckTokenStructure(*List, Text, Sql);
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
