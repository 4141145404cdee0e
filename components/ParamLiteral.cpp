// The SQL literal of a parameter's value, by its data type.
//
// Two properties matter more than the look of the text. A literal must read back as the value
// it came from, or a where clause built from a row misses that row: floats carry the shortest
// digits that give the same double, date-times carry their milliseconds. And no value may end
// its literal early: quotes are doubled, and a zero byte, which would cut the statement where
// it is handed over as a C string, is written as CHAR(0) joined to the quoted pieces around it.
#include "components/ParamText.h"

#include "components/ParamDates.h"
#include "components/Params.h"
#include "host/db/FieldKinds.h"
#include "host/sysutils/Exceptions.h"
#include "host/sysutils/Format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace rowfeed {

namespace {

std::string QuotedPiece(std::string_view Piece)
{
    std::string Result = "'";
    for (char C : Piece) {
        if (C == '\'')
            Result += '\'';
        Result += C;
    }
    Result += '\'';
    return Result;
}

// The time of day as hh:nn:ss, with .zzz when the milliseconds are not zero. The split comes
// from the rounded time stamp, so 23:59:59.9996 becomes the next day's 00:00:00 rather than
// a second 60.
std::string TimeText(const host::TTimeStamp& Stamp)
{
    const int MSecs = Stamp.Time;
    std::string Text = host::Format("%.2d:%.2d:%.2d", {MSecs / 3600000, MSecs / 60000 % 60, MSecs / 1000 % 60});
    if (MSecs % 1000)
        Text += host::Format(".%.3d", {MSecs % 1000});
    return Text;
}

std::string DateOfStamp(const host::TTimeStamp& Stamp)
{
    return DateLiteral(host::TimeStampToDateTime({0, Stamp.Date}));
}

bool IsBinaryType(TFieldType Type)
{
    switch (Type) {
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftParadoxOle: case ftDBaseOle:
    case ftTypedBinary:
        return true;
    default:
        return false;
    }
}

// Types whose literal is the value's text, quoted only when the value is itself text.
std::string PlainLiteral(const TParam& Param)
{
    if (host::VarIsStr(Param.GetAsVariant()))
        return StringLiteral(Param.GetAsString());
    return Param.GetAsString();
}

std::string GuidLiteral(const TParam& Param)
{
    std::string Canonical;
    if (!host::CanonicalGuid(Param.GetAsString(), Canonical))
        throw host::EConvertError(host::Format("'%s' is not a GUID (parameter '%s')", {Param.GetAsString(), Param.Name()}));
    return QuotedPiece(Canonical);
}

}  // namespace

std::string StringLiteral(std::string_view Value)
{
    if (Value.find('\0') == std::string_view::npos)
        return QuotedPiece(Value);
    // 'ab' + CHAR(0) + 'cd', in parentheses so that it stays one operand wherever it stands.
    std::string Result = "(";
    std::size_t From = 0;
    bool First = true;
    auto Join = [&](const std::string& Piece) {
        if (!First)
            Result += '+';
        Result += Piece;
        First = false;
    };
    while (From <= Value.size()) {
        const std::size_t Zero = Value.find('\0', From);
        const std::size_t To = Zero == std::string_view::npos ? Value.size() : Zero;
        if (To > From)
            Join(QuotedPiece(Value.substr(From, To - From)));
        if (Zero == std::string_view::npos)
            break;
        Join("CHAR(0)");
        From = Zero + 1;
    }
    Result += ')';
    return Result;
}

std::string FloatLiteral(double Value)
{
    if (!std::isfinite(Value))
        throw host::EConvertError(host::Format("Float value %g has no SQL literal", {Value}));
    if (Value == 0)
        return "0";
    // Shortest digits that read back as the same double, as d.dddde[+-]xx.
    char Buffer[64];
    const auto End = std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::scientific).ptr;
    const std::string_view Sci(Buffer, End - Buffer);
    const std::size_t E = Sci.find('e');
    const bool Negative = Sci.front() == '-';
    std::string Digits;
    for (char C : Sci.substr(0, E))
        if (C >= '0' && C <= '9')
            Digits += C;
    const int Exponent = std::atoi(std::string(Sci.substr(E + 1)).c_str());

    std::string Result = Negative ? "-" : "";
    // Plain notation while the integer part has at most 15 digits and the value is not tiny.
    if (Exponent < 15 && std::fabs(Value) >= 0.00001) {
        if (Exponent < 0) {
            Result += "0." + std::string(-Exponent - 1, '0') + Digits;
        } else if (static_cast<std::size_t>(Exponent) + 1 >= Digits.size()) {
            Result += Digits + std::string(Exponent + 1 - Digits.size(), '0');
        } else {
            Result += Digits.substr(0, Exponent + 1) + "." + Digits.substr(Exponent + 1);
        }
        return Result;
    }
    Result += Digits.substr(0, 1);
    if (Digits.size() > 1)
        Result += "." + Digits.substr(1);
    return Result + "E" + std::to_string(Exponent);
}

std::string BCDLiteral(host::Currency Value)
{
    return host::CurrToStr(Value);
}

std::string BinaryLiteral(std::string_view Bytes)
{
    static const char Hex[] = "0123456789ABCDEF";
    std::string Result = "0x";
    Result.reserve(2 + 2 * Bytes.size());
    for (unsigned char B : Bytes) {
        Result += Hex[B >> 4];
        Result += Hex[B & 15];
    }
    return Result;
}

std::string DateLiteral(host::TDateTime Value)
{
    int Year = 0, Month = 0, Day = 0;
    host::DecodeDate(Value, Year, Month, Day);
    return host::Format("%.4d%.2d%.2d", {Year, Month, Day});
}

std::string ParamLiteral(const TParam& Param)
{
    if (Param.IsNull())
        return "null";
    switch (Param.DataType()) {
    case ftString: case ftMemo: case ftFmtMemo:
        return StringLiteral(Param.GetAsString());
    case ftDateTime: {
        const auto Stamp = ParamTimeStamp(Param.GetAsDateTime());
        return QuotedPiece(DateOfStamp(Stamp) + " " + TimeText(Stamp));
    }
    case ftDate:
        return QuotedPiece(DateOfStamp(ParamTimeStamp(Param.GetAsDateTime())));
    case ftTime:
        return QuotedPiece(TimeText(ParamTimeStamp(Param.GetAsDateTime())));
    case ftBoolean:
        // A bit column holds 1 for true; the framework's -1 would never equal it.
        return Param.GetAsBoolean() ? "1" : "0";
    case ftFloat: case ftCurrency:
        return FloatLiteral(Param.GetAsFloat());
    case ftBCD:
        return BCDLiteral(Param.GetAsBCD());
    case ftFMTBcd:
        // Parsed first, so that nothing but a number can reach the statement unquoted.
        return host::BcdToStr(Param.GetAsFMTBCD());
    case ftLargeint:
        return std::to_string(Param.GetAsLargeInt());
    case ftGuid:
        return GuidLiteral(Param);
    default:
        if (IsBinaryType(Param.DataType()))
            return BinaryLiteral(Param.GetAsString());
        return PlainLiteral(Param);
    }
}

}  // namespace rowfeed
