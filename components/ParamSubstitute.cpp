// Writing every :name marker of a statement as the literal of its parameter.
//
// Replacements are recorded against the original text and applied once at the end, so text a
// replacement inserted is never searched again (a value ":b" stays ":b"), and a marker is only
// looked for where the scan would start one: never inside a quoted string, never at a doubled
// colon. Otherwise the match is as loose as position-by-position replacement has always been:
// the marker of a parameter named id matches the start of :idx.
#include "components/ParamText.h"

#include "components/Params.h"

#include <algorithm>

namespace rowfeed {

namespace {

struct TReplacement {
    std::size_t Start = 0;
    std::size_t Length = 0;
    std::string Literal;
};

bool Overlaps(const std::vector<TReplacement>& Done, std::size_t Start, std::size_t Length)
{
    return std::any_of(Done.begin(), Done.end(), [&](const TReplacement& R) {
        return Start < R.Start + R.Length && R.Start < Start + Length;
    });
}

// How many characters of Text at marker M the parameter Name takes, 0 when it does not match:
// the colon and the name as written, or the whole quoted marker when its unquoted name is Name.
std::size_t MatchLength(std::string_view Text, const TParamMarker& M, const std::string& Name)
{
    if (M.Start + 1 + Name.size() <= Text.size() && Text.compare(M.Start + 1, Name.size(), Name) == 0)
        return Name.size() + 1;
    if (M.Quoted && M.Name == Name)
        return M.End - M.Start;
    return 0;
}

}  // namespace

std::string SubstituteParams(const TParams& Params, std::string_view Text)
{
    const std::string Source = std::string(Text) + " ";
    const auto Markers = FindParamMarkers(Source);
    std::vector<TReplacement> Done;
    const int Count = Params.Count();
    for (int I = 0; I < Count; ++I) {
        const TParam& P = Params.GetParam(I);
        for (const auto& M : Markers) {
            const std::size_t Length = MatchLength(Source, M, P.Name());
            if (Length == 0 || Overlaps(Done, M.Start, Length))
                continue;
            Done.push_back({M.Start, Length, ParamLiteral(P)});
            break;
        }
    }
    std::sort(Done.begin(), Done.end(), [](const auto& A, const auto& B) { return A.Start < B.Start; });
    std::string Result;
    std::size_t From = 0;
    for (const auto& R : Done) {
        Result.append(Source, From, R.Start - From);
        Result += R.Literal;
        From = R.Start + R.Length;
    }
    Result.append(Source, From);
    return Result;
}

}  // namespace rowfeed
