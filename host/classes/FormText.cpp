// Parsing and printing the text form of stored components. The parser works on the whole
// text with a bounds-checked cursor and a nesting limit, so hostile input can neither read
// past the end nor exhaust the stack.
#include "host/classes/FormText.h"

#include "host/classes/Errors.h"
#include "host/sysutils/Strings.h"
#include "host/sysutils/Utf8.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace host {

namespace {

// Turns form text into a tree of TFormObject and prints such a tree back as text. The parser
// descends from ParseRoot through ParseObject and ParseValue, sharing one cursor and a line
// counter that must move together, and stops at the first error with EParserError. The printer
// walks the tree recursively, and its quoting, float spelling and hex digits match what the parser
// accepts, so a change to one side usually needs the same change to the other. MaxDepth bounds the
// parser's recursion, with objects and values counted together.
constexpr int MaxDepth = 200;

bool IsIdentStart(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_'; }
bool IsIdentChar(char C) { return IsIdentStart(C) || (C >= '0' && C <= '9'); }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
// Gives -1 for anything else, including the '\0' that Peek returns at the end, so a missing digit
// fails like a bad one.
int HexValue(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    return -1;
}

class TFormParser {
public:
    explicit TFormParser(std::string_view Text) : FText(Text) {}

    TFormObject ParseRoot() {
        SkipBlanks();
        TFormObject Root = ParseObject(0);
        SkipBlanks();
        if (!AtEnd())
            Error("Text after the end of the form");
        return Root;
    }

private:
    [[noreturn]] void Error(const std::string& Message) const {
        throw EParserError("%s on line %d", {Message, FLine});
    }

    bool AtEnd() const { return FPos >= FText.size(); }
    // Returns '\0' past the end, so a test for a particular character needs no end check. A real
    // NUL byte looks the same; only AtEnd tells them apart.
    char Peek(std::size_t Ahead = 0) const {
        return FPos + Ahead < FText.size() ? FText[FPos + Ahead] : '\0';
    }
    // Must not be called at the end of the text. Only '\n' counts a line, so CR LF counts once.
    // Code that moves FPos directly must know that it passes no line end.
    void Advance() {
        if (FText[FPos] == '\n')
            ++FLine;
        ++FPos;
    }

    // Blanks, line ends and control characters between tokens.
    void SkipBlanks() {
        while (!AtEnd() && static_cast<unsigned char>(FText[FPos]) <= ' ')
            Advance();
    }

    void Expect(char C, const char* What) {
        SkipBlanks();
        if (AtEnd() || Peek() != C)
            Error(std::string(What) + " expected");
        Advance();
    }

    // A simple identifier, or a dotted one when Dotted.
    std::string ReadIdent(bool Dotted, const char* What = "Identifier") {
        SkipBlanks();
        if (AtEnd() || !IsIdentStart(Peek()))
            Error(std::string(What) + " expected");
        std::string Result;
        while (true) {
            while (!AtEnd() && IsIdentChar(Peek()))
                Result += FText[FPos++];
            // A dot is taken only when a name follows it: Font.Size is read whole, while in
            // "Font." the dot is left for the caller to reject.
            if (!Dotted || Peek() != '.' || !IsIdentStart(Peek(1)))
                break;
            Result += FText[FPos++];
        }
        return Result;
    }

    // A component or class name in an object's header; the two keywords are not names.
    std::string ReadName(const char* What) {
        if (PeekKeyword("end") || PeekKeyword("object"))
            Error(std::string(What) + " expected");
        return ReadIdent(false, What);
    }

    // Skips blanks for good but does not consume the word, so callers step over it themselves. The
    // character after the word must not continue an identifier: "end" matches, "EndDate" does not.
    bool PeekKeyword(std::string_view Word) {
        SkipBlanks();
        if (FText.size() - FPos < Word.size())
            return false;
        if (!SameText(FText.substr(FPos, Word.size()), Word))
            return false;
        return FPos + Word.size() == FText.size() || !IsIdentChar(FText[FPos + Word.size()]);
    }

    TFormObject ParseObject(int Depth) {
        // The root is at depth 0, a list in one of its properties at 1 and the items of that list
        // at 2. Depth 200 is still accepted.
        if (Depth > MaxDepth)
            Error("Nesting too deep");
        if (!PeekKeyword("object"))
            Error("'object' expected");
        TFormObject Object;
        // PeekKeyword has already skipped the blanks, so this is the line of the keyword itself.
        Object.Line = FLine;
        FPos += 6;
        const std::string First = ReadName("Identifier");
        SkipBlanks();
        // The first name is the object's name only if a colon follows: "object A: B" gives name A
        // and class B, "object B" gives class B and no name.
        if (Peek() == ':') {
            Advance();
            Object.Name = First;
            Object.ClassName = ReadName("Class name");
        } else {
            Object.ClassName = First;
        }
        while (true) {
            SkipBlanks();
            if (AtEnd())
                Error("'end' expected");
            // Both keywords are tested before a property name is read, so a property cannot be
            // called "end" or "object".
            if (PeekKeyword("end")) {
                FPos += 3;
                return Object;
            }
            if (PeekKeyword("object")) {
                // Properties and children go to separate vectors, so their order relative to each
                // other in the text is not kept.
                Object.Children.push_back(ParseObject(Depth + 1));
                continue;
            }
            TFormProperty Prop;
            Prop.Line = FLine;
            Prop.Name = ReadIdent(true, "Property name");
            Expect('=', "'='");
            Prop.Value = ParseValue(Depth + 1);
            Object.Properties.push_back(std::move(Prop));
        }
    }

    TFormValue ParseValue(int Depth) {
        if (Depth > MaxDepth)
            Error("Nesting too deep");
        SkipBlanks();
        if (AtEnd())
            Error("Value expected");
        TFormValue Value;
        Value.Line = FLine;
        const char C = Peek();
        if (C == '\'' || C == '#') {
            Value.Kind = fvString;
            Value.Text = ParseString();
        } else if (C == '-' && IsIdentStart(Peek(1))) {
            Advance();                                   // -INF
            Value.Kind = fvIdent;
            // Accepts any word after the minus sign; whether it is a number is decided only when
            // ReadFormFloatIdent looks at it.
            Value.Text = "-" + ReadIdent(false);
        } else if (IsDigit(C) || C == '-' || C == '+' || C == '$') {
            ParseNumber(Value);
        } else if (IsIdentStart(C)) {
            Value.Kind = fvIdent;
            Value.Text = ReadIdent(true);
        } else if (C == '[') {
            Advance();
            Value.Kind = fvSet;
            ParseSetItems(Value);
        } else if (C == '(') {
            Advance();
            Value.Kind = fvList;
            while (true) {
                SkipBlanks();
                if (AtEnd())
                    Error("')' expected");
                if (Peek() == ')') {
                    Advance();
                    break;
                }
                // Items are separated by blanks, not commas, and may be of any kind, nested lists
                // included.
                Value.Items.push_back(ParseValue(Depth + 1));
            }
        } else if (C == '{') {
            Advance();
            Value.Kind = fvBinary;
            Value.Text = ParseBinary();
        } else {
            Error("Invalid property value");
        }
        return Value;
    }

    void ParseSetItems(TFormValue& Value) {
        // The empty set is handled apart because the loop requires a name at the start and after
        // each comma: [] passes, [A,] fails.
        SkipBlanks();
        if (Peek() == ']') {
            Advance();
            return;
        }
        while (true) {
            Value.Names.push_back(ReadIdent(false));
            SkipBlanks();
            if (AtEnd())
                Error("']' expected");
            if (Peek() == ']') {
                Advance();
                return;
            }
            if (Peek() != ',')
                Error("',' or ']' expected");
            Advance();
        }
    }

    std::string ParseBinary() {
        std::string Bytes;
        while (true) {
            SkipBlanks();
            if (AtEnd())
                Error("'}' expected");
            if (Peek() == '}') {
                Advance();
                return Bytes;
            }
            // The two digits of a byte must be adjacent; blanks and line ends are allowed only
            // between bytes.
            const int High = HexValue(Peek());
            const int Low = HexValue(Peek(1));
            if (High < 0 || Low < 0)
                Error("Invalid binary value");
            Bytes += static_cast<char>(High * 16 + Low);
            FPos += 2;
        }
    }

    // Quoted pieces and #NNN codes, adjacent or joined by '+' (across lines too).
    std::string ParseString() {
        std::string Result;
        while (true) {
            ParseStringPieces(Result);
            // The search for '+' may cross line ends, so FLine is restored with FPos; otherwise
            // the same line ends would be counted twice when they are skipped again.
            const std::size_t SavePos = FPos;
            const int SaveLine = FLine;
            SkipBlanks();
            if (Peek() == '+') {
                Advance();
                SkipBlanks();
                if (Peek() != '\'' && Peek() != '#')
                    Error("String expected");
                continue;
            }
            FPos = SavePos;
            FLine = SaveLine;
            return Result;
        }
    }

    void ParseStringPieces(std::string& Result) {
        while (!AtEnd()) {
            if (Peek() == '\'') {
                Advance();
                while (true) {
                    if (AtEnd() || Peek() == '\n' || Peek() == '\r')
                        Error("Unterminated string");
                    if (Peek() == '\'') {
                        // A doubled quote stands for one: the first is skipped and the second
                        // appended, so 'It''s' gives It's. A single quote ends the piece.
                        if (Peek(1) != '\'')
                            break;
                        Advance();
                    }
                    Result += FText[FPos];
                    Advance();
                }
                Advance();
            } else if (Peek() == '#') {
                Advance();
                const bool Hex = Peek() == '$';
                if (Hex)
                    Advance();
                int Code = 0;
                int Digits = 0;
                while (!AtEnd() && (Hex ? HexValue(Peek()) >= 0 : IsDigit(Peek()))) {
                    Code = Code * (Hex ? 16 : 10) + HexValue(Peek());
                    Advance();
                    // Checked after each digit, so Code cannot overflow. #0065 passes as 65, #256
                    // fails at its third digit, and a fifth digit fails even after leading zeros.
                    if (++Digits > 4 || Code > 255)
                        Error("Invalid character code");
                }
                if (Digits == 0)
                    Error("Invalid character code");
                // The code is one byte, not a character: a character that takes two bytes in UTF-8
                // needs two codes.
                Result += static_cast<char>(Code);
            } else {
                return;
            }
        }
    }

    void ParseNumber(TFormValue& Value) {
        const std::size_t Start = FPos;
        if (Peek() == '$') {
            Advance();
            const std::size_t DigitsStart = FPos;
            while (!AtEnd() && HexValue(Peek()) >= 0)
                Advance();
            std::uint64_t N = 0;
            const char* Begin = FText.data() + DigitsStart;
            const char* End = FText.data() + FPos;
            auto [Ptr, Ec] = std::from_chars(Begin, End, N, 16);
            // Catches a lone '$' as well as more than 64 bits of digits.
            if (Begin == End || Ec != std::errc() || Ptr != End)
                Error("Invalid integer value");
            Value.Kind = fvInteger;
            // The digits give the bit pattern, so $FF is 255 and sixteen F digits give -1.
            Value.Integer = static_cast<std::int64_t>(N);
            CheckNumberEnd();
            return;
        }
        bool IsFloat = false;
        if (Peek() == '-' || Peek() == '+')
            Advance();
        while (!AtEnd() && IsDigit(Peek()))
            Advance();
        // The dot needs a digit after it. "1." stops before the dot, and CheckNumberEnd then
        // rejects it.
        if (Peek() == '.' && IsDigit(Peek(1))) {
            IsFloat = true;
            Advance();
            while (!AtEnd() && IsDigit(Peek()))
                Advance();
        }
        if ((Peek() == 'e' || Peek() == 'E') &&
            (IsDigit(Peek(1)) || ((Peek(1) == '-' || Peek(1) == '+') && IsDigit(Peek(2))))) {
            IsFloat = true;
            Advance();
            // The first step passes the E and the second the sign or first digit, which the
            // condition above has checked: in 2E-5 the loop is left with the 5.
            Advance();
            while (!AtEnd() && IsDigit(Peek()))
                Advance();
        }
        std::string_view Text = FText.substr(Start, FPos - Start);
        // std::from_chars takes a leading minus but not a plus. A lone '+' becomes empty text and
        // fails in the conversion below.
        if (!Text.empty() && Text.front() == '+')
            Text.remove_prefix(1);
        const char* Begin = Text.data();
        const char* End = Text.data() + Text.size();
        if (IsFloat) {
            auto [Ptr, Ec] = std::from_chars(Begin, End, Value.Float);
            if (Ec != std::errc() || Ptr != End)
                Error("Invalid floating point value");
            Value.Kind = fvFloat;
        } else {
            auto [Ptr, Ec] = std::from_chars(Begin, End, Value.Integer);
            if (Ec == std::errc::result_out_of_range)
                Error("Number out of range");
            if (Ec != std::errc() || Ptr != End)
                Error("Invalid integer value");
            Value.Kind = fvInteger;
        }
        CheckNumberEnd();
    }

    // Keeps a number from running into the next token: without it, 12ab inside a list would be
    // read as 12 followed by the identifier ab.
    void CheckNumberEnd() {
        if (!AtEnd() && (IsIdentChar(Peek()) || Peek() == '.'))
            Error("Invalid number");
    }

    std::string_view FText;
    std::size_t FPos = 0;
    int FLine = 1;
};

// ---- printing ----

void Indent(std::string& Out, int Level) {
    Out.append(static_cast<std::size_t>(Level) * 2, ' ');
}

// Declared early because PrintList and PrintValue call each other.
void PrintValue(std::string& Out, const TFormValue& Value, int Level);

void PrintList(std::string& Out, const TFormValue& Value, int Level) {
    if (Value.Items.empty()) {
        Out += "()";
        return;
    }
    Out += '(';
    for (const TFormValue& Item : Value.Items) {
        Out += '\n';
        Indent(Out, Level + 1);
        PrintValue(Out, Item, Level + 1);
    }
    Out += ')';
}

void PrintBinary(std::string& Out, const std::string& Bytes, int Level) {
    static const char Digits[] = "0123456789ABCDEF";
    constexpr std::size_t BytesPerLine = 32;
    Out += '{';
    for (std::size_t I = 0; I < Bytes.size(); ++I) {
        // Starts a new line before bytes 0, 32, 64 and so on, never inside a byte's pair of
        // digits. An empty value prints as {}.
        if (I % BytesPerLine == 0) {
            Out += '\n';
            Indent(Out, Level + 1);
        }
        // Without the cast, a signed char of 128 or more would give a negative index. Byte 171
        // gives digits 10 and 11, printed as AB.
        const auto B = static_cast<unsigned char>(Bytes[I]);
        Out += Digits[B >> 4];
        Out += Digits[B & 15];
    }
    Out += '}';
}

void PrintValue(std::string& Out, const TFormValue& Value, int Level) {
    switch (Value.Kind) {
    case fvString: Out += QuoteFormString(Value.Text); break;
    case fvInteger: Out += IntToStr(Value.Integer); break;
    case fvFloat: Out += FormatFormFloat(Value.Float); break;
    // Identifiers and set names are printed without quoting or checking, so they must already be
    // in a form the parser can read.
    case fvIdent: Out += Value.Text; break;
    case fvSet: {
        Out += '[';
        for (std::size_t I = 0; I < Value.Names.size(); ++I) {
            if (I > 0)
                Out += ", ";
            Out += Value.Names[I];
        }
        Out += ']';
        break;
    }
    case fvList: PrintList(Out, Value, Level); break;
    case fvBinary: PrintBinary(Out, Value.Text, Level); break;
    }
}

void PrintObject(std::string& Out, const TFormObject& Object, int Level) {
    Indent(Out, Level);
    Out += "object ";
    if (!Object.Name.empty())
        Out += Object.Name + ": ";
    Out += Object.ClassName + "\n";
    for (const TFormProperty& Prop : Object.Properties) {
        Indent(Out, Level + 1);
        Out += Prop.Name + " = ";
        PrintValue(Out, Prop.Value, Level + 1);
        Out += '\n';
    }
    for (const TFormObject& Child : Object.Children)
        PrintObject(Out, Child, Level + 1);
    Indent(Out, Level);
    Out += "end\n";
}

} // namespace

// The tree holds its own copies of the strings, so Text need only last for the call.
TFormObject ParseFormText(std::string_view Text) {
    return TFormParser(Text).ParseRoot();
}

std::string PrintFormText(const TFormObject& Object) {
    std::string Out;
    PrintObject(Out, Object, 0);
    return Out;
}

// Quotes printable runs and writes other bytes as decimal codes, so the result has no line end,
// which the parser would refuse inside quotes. The text It's, a line feed and x becomes
// 'It''s'#10'x'.
std::string QuoteFormString(std::string_view S) {
    if (S.empty())
        return "''";
    std::string Out;
    bool InQuotes = false;
    auto Quoted = [&](bool On) {
        // Writes a quote only when the state changes, so neighbouring printable characters share
        // one pair.
        if (On != InQuotes) {
            Out += '\'';
            InQuotes = On;
        }
    };
    std::size_t Pos = 0;
    while (Pos < S.size()) {
        const std::size_t Start = Pos;
        const char32_t C = utf8::Next(S, Pos);
        const bool Printable = (C >= 0x20 && C < 0x7F) || (C >= 0x80 && C < utf8::InvalidBase);
        if (Printable) {
            Quoted(true);
            if (C == '\'')
                Out += '\'';
            Out.append(S.substr(Start, Pos - Start));
        } else {
            Quoted(false);
            // Codes are written byte by byte from the source, so bytes that do not decode as UTF-8
            // are kept as they are.
            for (std::size_t I = Start; I < Pos; ++I)
                Out += "#" + std::to_string(static_cast<unsigned char>(S[I]));
        }
    }
    Quoted(false);
    return Out;
}

std::string FormatFormFloat(double Value) {
    if (std::isnan(Value))
        return "NAN";
    if (std::isinf(Value))
        return Value < 0 ? "-INF" : "INF";
    char Buffer[64];
    // Without a precision, std::to_chars gives the shortest text that reads back as the same
    // double, which fits well within the buffer.
    auto [Ptr, Ec] = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
    std::string Result(Buffer, Ptr);
    // Keeps a whole number a float when parsed again: 5 becomes 5.0, while 1e+30 already has an
    // exponent and gets no suffix.
    if (Result.find_first_of(".e") == std::string::npos)
        Result += ".0";
    for (char& C : Result)
        if (C == 'e')
            C = 'E';
    return Result;
}

// The counterpart of FormatFormFloat for values that have no digits. Value is left unset when the
// result is false.
bool ReadFormFloatIdent(std::string_view Ident, double& Value) {
    if (SameText(Ident, "NAN"))
        Value = std::numeric_limits<double>::quiet_NaN();
    else if (SameText(Ident, "INF"))
        Value = std::numeric_limits<double>::infinity();
    else if (SameText(Ident, "-INF"))
        Value = -std::numeric_limits<double>::infinity();
    else
        return false;
    return true;
}

} // namespace host
