// The SQL text side of parameters: finding the :name markers of a statement, keeping a
// parameter list in step with its text, and writing every marker as a SQL literal of its
// parameter's value for a statement that is sent as plain text.
//
// One scanner serves the scan and the substitution: it reads strings, quoted and bracketed
// names and comments as the server does (SqlLexer.h), so a marker the scan does not see there
// is never replaced there either. The literals themselves are built so that no value,
// whatever bytes it holds, can end its literal early and run as SQL, and they are set into
// the text so that they never fuse with what stands beside them.
#pragma once

#include "host/sysutils/Currency.h"
#include "host/sysutils/DateTime.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rowfeed {

class TParam;
class TParams;

// One marker as the scan finds it: the colon at Start, the raw name (quotes included) up to
// End, and the name as a parameter bears it.
struct TParamMarker {
    std::size_t Start = 0;
    std::size_t End = 0;
    std::string Name;
    bool Quoted = false;    // the character after the colon is a quote
};

// Every marker of Text, in order of occurrence.
std::vector<TParamMarker> FindParamMarkers(std::string_view Text);

// Finds the markers of Text and, when List is given, appends one parameter per marker
// (ftUnknown, ptUnknown), so a name used n times gives n entries.
void ScanParamNames(std::string_view Text, TParams* List);

// The parameter list a statement's new text asks for: one entry per marker, with the value,
// type, direction and bound flag of the equally named (exactly, with case) entry of Old.
// Raises what the scan or the copy raises; the caller keeps its old list in that case.
std::unique_ptr<TParams> ParamsForText(std::string_view Text, const TParams& Old);

// One marker of a statement's text replaced: Length characters from Start by Literal.
struct TParamReplacement {
    std::size_t Start = 0;
    std::size_t Length = 0;
    std::string Literal;
};

// What SubstituteParams replaces in Text, in order of position; for tools that show or check
// where the values go.
std::vector<TParamReplacement> ParamReplacements(const TParams& Params, std::string_view Text);

// The text to send for Text: every marker replaced by the literal of its parameter, position
// by position, with one blank appended. Markers inside strings, quoted or bracketed names and
// comments of Text, and text an earlier replacement inserted, are never replaced.
std::string SubstituteParams(const TParams& Params, std::string_view Text);

// The SQL literal of one parameter's value.
std::string ParamLiteral(const TParam& Param);

// Year (at least four digits), month and day, zero-padded, no separators: 20240131.
std::string DateLiteral(host::TDateTime Value);

// Pieces of ParamLiteral, for the few callers that write a literal of a plain value.
std::string StringLiteral(std::string_view Value);
std::string FloatLiteral(double Value);
std::string BCDLiteral(host::Currency Value);
std::string BinaryLiteral(std::string_view Bytes);

}  // namespace rowfeed
