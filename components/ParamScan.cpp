// Finding the :name markers of a SQL text and keeping a parameter list in step with it.
#include "components/ParamText.h"

#include "components/Params.h"
#include "components/SqlLexer.h"

namespace rowfeed {

namespace {

bool IsQuote(char C) { return C == '\'' || C == '"'; }

// Outside a quoted part these end a name; nothing else does, so p1+1 or a.b is one name.
bool EndsName(char C)
{
    return C == ' ' || C == '\r' || C == '\n' || C == ',' || C == ';' || C == ')';
}

bool IsComment(TSqlPieceKind Kind) { return Kind == spLineComment || Kind == spBlockComment; }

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

// Where the name of the marker whose colon is at Colon ends. A quoted or bracketed part is
// taken whole, so it may hold blanks and the other ending characters; a comment ends the
// name, as it ends any token for the server.
std::size_t NameEnd(std::string_view Text, std::size_t Colon)
{
    std::size_t J = Colon + 1;
    while (J < Text.size()) {
        const TSqlPiece Piece = SqlPieceAt(Text, J);
        if (IsComment(Piece.Kind) || (Piece.Kind == spCode && EndsName(Text[J])))
            break;
        J += Piece.Kind == spCode ? 1 : Piece.Length;
    }
    return J;
}

}  // namespace

std::vector<TParamMarker> FindParamMarkers(std::string_view Text)
{
    std::vector<TParamMarker> Markers;
    std::size_t I = 0;
    while (I < Text.size()) {
        const TSqlPiece Piece = SqlPieceAt(Text, I);
        if (Piece.Kind != spCode) {
            I += Piece.Length;
            continue;
        }
        if (Text[I] != ':') {
            ++I;
            continue;
        }
        // A doubled colon is text (10::30), never a marker; a third colon starts one.
        if (I + 1 < Text.size() && Text[I + 1] == ':') {
            I += 2;
            continue;
        }
        const std::size_t J = NameEnd(Text, I);
        TParamMarker M;
        M.Start = I;
        M.End = J;
        M.Quoted = I + 1 < Text.size() && IsQuote(Text[I + 1]);
        M.Name = std::string(Text.substr(I + 1, J - I - 1));
        if (M.Quoted)
            M.Name = Unquote(std::move(M.Name));
        Markers.push_back(std::move(M));
        // A blank or other ending character is passed over with the name; a comment is not,
        // so that it is skipped whole.
        I = J < Text.size() && SqlPieceAt(Text, J).Kind == spCode ? J + 1 : J;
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
