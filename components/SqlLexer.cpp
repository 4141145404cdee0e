// Where the pieces of SQL text that hide markers begin and end; see SqlLexer.h.
#include "components/SqlLexer.h"

namespace rowfeed {

namespace {

// The piece opened at Pos, through the Close that ends it; a doubled Close inside stands for
// one character and ends nothing.
std::size_t DelimitedLength(std::string_view Text, std::size_t Pos, char Close)
{
    std::size_t I = Pos + 1;
    while (I < Text.size()) {
        if (Text[I] == Close) {
            if (I + 1 < Text.size() && Text[I + 1] == Close) {
                I += 2;
                continue;
            }
            return I + 1 - Pos;
        }
        ++I;
    }
    return Text.size() - Pos;
}

// Up to, not including, the line end, so the line end still separates what follows.
std::size_t LineCommentLength(std::string_view Text, std::size_t Pos)
{
    const std::size_t End = Text.find_first_of("\r\n", Pos);
    return (End == std::string_view::npos ? Text.size() : End) - Pos;
}

// The server nests block comments: /* a /* b */ c */ is one comment.
std::size_t BlockCommentLength(std::string_view Text, std::size_t Pos)
{
    int Depth = 0;
    std::size_t I = Pos;
    while (I + 1 < Text.size()) {
        if (Text[I] == '/' && Text[I + 1] == '*') {
            ++Depth;
            I += 2;
        } else if (Text[I] == '*' && Text[I + 1] == '/') {
            I += 2;
            if (--Depth == 0)
                return I - Pos;
        } else {
            ++I;
        }
    }
    return Text.size() - Pos;
}

bool Opens(std::string_view Text, std::size_t Pos, std::string_view Opener)
{
    return Text.substr(Pos, Opener.size()) == Opener;
}

}  // namespace

TSqlPiece SqlPieceAt(std::string_view Text, std::size_t Pos)
{
    if (Pos >= Text.size())
        return {};
    switch (Text[Pos]) {
    case '\'': return {spString, DelimitedLength(Text, Pos, '\'')};
    case '"': return {spQuotedName, DelimitedLength(Text, Pos, '"')};
    case '[': return {spBracketedName, DelimitedLength(Text, Pos, ']')};
    case '-':
        if (Opens(Text, Pos, "--"))
            return {spLineComment, LineCommentLength(Text, Pos)};
        break;
    case '/':
        if (Opens(Text, Pos, "/*"))
            return {spBlockComment, BlockCommentLength(Text, Pos)};
        break;
    default: break;
    }
    return {};
}

}  // namespace rowfeed
