// Finding the :name markers of a SQL text and keeping a parameter list in step with it.
#include "components/ParamText.h"

#include "components/Params.h"

namespace rowfeed {

namespace {

bool IsQuote(char C) { return C == '\'' || C == '"'; }

// Outside a literal these end a name; nothing else does, so p1+1 or a.b is one name.
bool EndsName(char C)
{
    return C == ' ' || C == '\r' || C == '\n' || C == ',' || C == ';' || C == ')';
}

// A quoted name loses one enclosing pair of single quotes, then one of double quotes.
std::string Unquote(std::string Name)
{
    for (char Quote : {'\'', '"'}) {
        if (!Name.empty() && Name.front() == Quote)
            Name.erase(0, 1);
        if (!Name.empty() && Name.back() == Quote)
            Name.pop_back();
    }
    return Name;
}

}  // namespace

std::vector<TParamMarker> FindParamMarkers(std::string_view Text)
{
    std::vector<TParamMarker> Markers;
    bool InLiteral = false;
    std::size_t I = 0;
    while (I < Text.size()) {
        const char C = Text[I];
        if (IsQuote(C)) {
            InLiteral = !InLiteral;
            ++I;
            continue;
        }
        if (C != ':' || InLiteral) {
            ++I;
            continue;
        }
        // A doubled colon is text (10::30), never a marker; a third colon starts one.
        if (I + 1 < Text.size() && Text[I + 1] == ':') {
            I += 2;
            continue;
        }
        std::size_t J = I + 1;
        for (; J < Text.size(); ++J) {
            // Quotes inside a name flip the flag too, so a quoted name may hold blanks.
            if (IsQuote(Text[J]))
                InLiteral = !InLiteral;
            else if (!InLiteral && EndsName(Text[J]))
                break;
        }
        TParamMarker M;
        M.Start = I;
        M.End = J;
        M.Quoted = I + 1 < Text.size() && IsQuote(Text[I + 1]);
        M.Name = std::string(Text.substr(I + 1, J - I - 1));
        if (M.Quoted)
            M.Name = Unquote(std::move(M.Name));
        Markers.push_back(std::move(M));
        I = J + 1;    // the character that ended the name is passed over with it
    }
    return Markers;
}

void ScanParamNames(std::string_view Text, TParams* List)
{
    const auto Markers = FindParamMarkers(Text);
    if (!List)
        return;
    for (const auto& M : Markers)
        List->CreateParam(ftUnknown, M.Name, ptUnknown);
}

std::unique_ptr<TParams> ParamsForText(std::string_view Text, const TParams& Old)
{
    auto New = std::make_unique<TParams>();
    ScanParamNames(Text, New.get());
    New->AssignValues(Old);
    return New;
}

}  // namespace rowfeed
