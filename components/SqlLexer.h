// The lexical pieces of SQL Server text inside which a parameter marker is never a marker:
// 'strings' (a doubled quote stands for one), "quoted names" (likewise), [bracketed names]
// (]] stands for one ]), -- comments to the end of the line and /* */ comments, which nest
// as the server nests them.
//
// The marker scan, the substitution built on it and the parameter editor all skip these
// pieces through SqlPieceAt, so they agree on where a marker can stand, and agree with the
// server on where a value's literal ends.
#pragma once

#include <cstddef>
#include <string_view>

namespace rowfeed {

enum TSqlPieceKind { spCode, spString, spQuotedName, spBracketedName, spLineComment, spBlockComment };

struct TSqlPiece {
    TSqlPieceKind Kind = spCode;
    // Characters from the opening one through the closing one; a piece left open runs to the
    // end of the text, as the server reads it. 0 for spCode.
    std::size_t Length = 0;
};

// The string, quoted or bracketed name or comment that opens at Pos, or spCode when the
// character at Pos opens none.
TSqlPiece SqlPieceAt(std::string_view Text, std::size_t Pos);

}  // namespace rowfeed
