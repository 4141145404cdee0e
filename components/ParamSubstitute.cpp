// Writing every :name marker of a statement as the literal of its parameter.
//
// Replacements are recorded against the original text and applied once at the end, so text a
// replacement inserted is never searched again (a value ":b" stays ":b"), and a marker is only
// looked for where the scan would start one: never inside a string, a quoted or bracketed name
// or a comment, never at a doubled colon. Otherwise the match is as loose as
// position-by-position replacement has always been: the marker of a parameter named id
// matches the start of :idx. Such a partial match never cuts a quoted part of the marker in
// two, and neither end of a literal ever fuses with the text beside it into another token, so
// what the server reads outside the literals is what the text says.
#include "components/ParamText.h"

#include "components/Params.h"
#include "components/SqlLexer.h"

#include <algorithm>

namespace rowfeed {

namespace {

bool Overlaps(const std::vector<TParamReplacement>& Done, std::size_t Start, std::size_t Length)
{
    return std::any_of(Done.begin(), Done.end(), [&](const TParamReplacement& R) {
        return Start < R.Start + R.Length && R.Start < Start + Length;
    });
}

// Whether a partial match of the marker M may end at End: outside any quoted or bracketed part
// of the name, and not right before one, which would otherwise run on from the literal's last
// character (a string literal followed by 'b' reads as one string).
bool IsCleanEnd(std::string_view Text, const TParamMarker& M, std::size_t End)
{
    std::size_t Pos = M.Start + 1;
    while (Pos < End) {
        const TSqlPiece Piece = SqlPieceAt(Text, Pos);
        Pos += Piece.Kind == spCode ? 1 : Piece.Length;
    }
    return Pos == End && SqlPieceAt(Text, End).Kind == spCode;
}

// How many characters of Text at marker M the parameter Name takes, 0 when it does not match:
// the colon and the name as written, or the whole quoted marker when its unquoted name is Name.
std::size_t MatchLength(std::string_view Text, const TParamMarker& M, const std::string& Name)
{
    const std::size_t End = M.Start + 1 + Name.size();
    if (End <= M.End && Text.compare(M.Start + 1, Name.size(), Name) == 0 &&
        (End == M.End || IsCleanEnd(Text, M, End)))
        return Name.size() + 1;
    if (M.Quoted && M.Name == Name)
        return M.End - M.Start;
    return 0;
}

// Whether a literal opening with First, written right after Before, would make one token of
// the two: "--" or "/*" would start a comment that swallows the rest of the statement, and
// two quotes would read as one quote inside the string before.
bool WouldFuse(char Before, char First)
{
    return (Before == '-' && First == '-') || (Before == '/' && First == '*') ||
           (Before == '\'' && First == '\'');
}

// A literal that would fuse with the character before it is set apart by a blank.
std::string LiteralAt(std::string_view Text, std::size_t Start, std::string Literal)
{
    if (Start > 0 && !Literal.empty() && WouldFuse(Text[Start - 1], Literal.front()))
        Literal.insert(0, 1, ' ');
    return Literal;
}

}  // namespace

std::vector<TParamReplacement> ParamReplacements(const TParams& Params, std::string_view Text)
{
    const auto Markers = FindParamMarkers(Text);
    std::vector<TParamReplacement> Done;
    const int Count = Params.Count();
    for (int I = 0; I < Count; ++I) {
        const TParam& P = Params.GetParam(I);
        for (const auto& M : Markers) {
            const std::size_t Length = MatchLength(Text, M, P.Name());
            if (Length == 0 || Overlaps(Done, M.Start, Length))
                continue;
            Done.push_back({M.Start, Length, LiteralAt(Text, M.Start, ParamLiteral(P))});
            break;
        }
    }
    std::sort(Done.begin(), Done.end(), [](const auto& A, const auto& B) { return A.Start < B.Start; });
    return Done;
}

std::string SubstituteParams(const TParams& Params, std::string_view Text)
{
    std::string Result;
    std::size_t From = 0;
    for (const auto& R : ParamReplacements(Params, Text)) {
        Result.append(Text, From, R.Start - From);
        Result += R.Literal;
        From = R.Start + R.Length;
    }
    Result.append(Text, From);
    return Result + " ";
}

}  // namespace rowfeed
