// The text form of a stored component tree, parsed into a tree of objects, properties and
// values before anything is created, and printed from such a tree.
//
//   object Query1: TRowfeed
//     SQL.Strings = (
//       'select * from t'
//       'where a = ''x''')
//     Active = True
//     Options = [LocalEdit]
//     Params.Data = {
//       0100000000}
//     object Child1: TChild
//     end
//   end
//
// Values: a string in single quotes with inner quotes doubled, adjacent pieces joined by
// '+' and control codes written as #NNN between pieces ('a'#13#10'b'); an integer, decimal
// or $hex; a float (digits with '.' or an exponent); an identifier (True, False, an
// enumerator, a component reference with dots); a set [a, b]; a list ( value ... ); binary
// data { hex digits, two per byte, blanks and line ends between bytes ignored }.
//
// Strings are bytes. The printer writes printable ASCII and well-formed UTF-8 sequences as
// they are and every other byte (controls, DEL, stray or malformed UTF-8) as #NNN; the
// parser takes bytes inside quotes as they are and #NNN or #$HH (0 to 255) as that byte, so every
// byte string comes back exactly.
//
// Malformed text raises EParserError (an EReadError) whose message ends with the line
// number: "... on line N". The parser never reads past the end of the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum TFormValueKind { fvString, fvInteger, fvFloat, fvIdent, fvSet, fvList, fvBinary };

struct TFormValue {
    TFormValueKind Kind = fvIdent;
    std::string Text;                  // fvString, fvIdent; the bytes of fvBinary
    std::int64_t Integer = 0;          // fvInteger
    double Float = 0;                  // fvFloat
    std::vector<std::string> Names;    // fvSet
    std::vector<TFormValue> Items;     // fvList
    int Line = 0;
};

struct TFormProperty {
    std::string Name;                  // may be a dotted path: SQL.Strings
    TFormValue Value;
    int Line = 0;
};

struct TFormObject {
    std::string Name;                  // empty for an unnamed component ("object TClass")
    std::string ClassName;
    std::vector<TFormProperty> Properties;
    std::vector<TFormObject> Children;
    int Line = 0;
};

// Exactly one top-level object, optionally followed by blanks.
TFormObject ParseFormText(std::string_view Text);
// Two blanks of indent per level; lines end with a line feed.
std::string PrintFormText(const TFormObject& Object);
// A string value as the printer writes it ('It''s'#10'x').
std::string QuoteFormString(std::string_view S);
// The shortest text that reads back as the same double; always has '.', 'E', or is INF/NAN.
std::string FormatFormFloat(double Value);
// The value of an identifier FormatFormFloat writes for a non-finite double (NAN, INF, -INF,
// in any case); false for any other identifier.
bool ReadFormFloatIdent(std::string_view Ident, double& Value);

} // namespace host
