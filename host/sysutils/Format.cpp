// Format: the host's specifiers over a typed argument list. Each specifier takes its
// argument from the list by index and checks its kind, so no format text, however wrong,
// can read past the arguments or reinterpret one.
#include "host/sysutils/Format.h"

#include "host/sysutils/Exceptions.h"
#include "host/sysutils/FloatText.h"

#include <charconv>
#include <cstddef>
#include <optional>

namespace host {

namespace {

// Expands a format text in one pass from left to right. Run copies plain text, and at each '%' has
// ParseDirective read the specifier, NextArg fetch the value, Convert turn it into text after
// checking its kind, and Pad append it to the result. FPos and FNext are the shared cursors over
// the format and the argument list; a "*" moves FNext too, so the order of these steps decides
// which argument goes where. Any mismatch leaves through InvalidFormat or ArgumentMissing as an
// EConvertError.
struct TDirective {
    bool LeftJustify = false;
    std::optional<int> Width;
    std::optional<int> Precision;
    char Type = 0;                                       // lower case
};

class TFormatter {
public:
    TFormatter(std::string_view Fmt, const TFormatArg* Args, std::size_t Count)
        : FFmt(Fmt), FArgs(Args), FCount(Count) {}

    // Good for one call per object, since the cursors are not reset and the result is moved out.
    std::string Run() {
        while (FPos < FFmt.size()) {
            char C = FFmt[FPos++];
            if (C != '%') {
                FResult += C;
                continue;
            }
            if (FPos < FFmt.size() && FFmt[FPos] == '%') {
                ++FPos;
                FResult += '%';
                continue;
            }
            // Must finish before NextArg is called, because each "*" takes its argument ahead of
            // the value: "%*d" with {5, 42} reads width 5, then 42, and writes three blanks and
            // "42".
            TDirective Directive = ParseDirective();
            // The argument is fetched before the type letter is checked, so an unknown type with
            // no argument left is reported as a missing argument.
            Pad(Directive, Convert(Directive, NextArg()));
        }
        return std::move(FResult);
    }

private:
    [[noreturn]] void InvalidFormat() const {
        // Calls Format again from within a formatter; this ends there because the inner text is a
        // valid "%s" with a string argument. The message quotes the whole format, not just the
        // failing specifier.
        throw EConvertError(Format("Format '%s' invalid or incompatible with argument", {FFmt}));
    }
    [[noreturn]] void ArgumentMissing() const {
        throw EConvertError(Format("No argument for format '%s'", {FFmt}));
    }

    const TFormatArg& NextArg() {
        if (FNext >= FCount)
            ArgumentMissing();
        // The cursor simply runs on after an explicit index, so "%1:s %s" takes arguments 1 and 2.
        return FArgs[FNext++];
    }

    // Widths and precisions beyond this are refused rather than padded out, so a wrong
    // format or argument cannot make one call allocate without bound.
    static constexpr std::int64_t MaxNumber = 1 << 20;

    // A run of digits, or "*" taking an integer argument; nothing when neither is there.
    std::optional<int> ParseNumber() {
        std::int64_t Value = 0;
        if (FPos < FFmt.size() && FFmt[FPos] == '*') {
            ++FPos;
            const TFormatArg& Arg = NextArg();
            if (Arg.Kind() == TFormatArg::fkInteger)
                Value = Arg.AsInteger();
            else if (Arg.Kind() == TFormatArg::fkUnsigned && Arg.AsUnsigned() <= MaxNumber)
                Value = static_cast<std::int64_t>(Arg.AsUnsigned());
            else
                InvalidFormat();
            // Checked while still 64 bits wide, so the narrowing below cannot change the value.
            // Negative numbers pass here and are given a meaning by ParseDirective.
            if (Value < -MaxNumber || Value > MaxNumber)
                InvalidFormat();
            return static_cast<int>(Value);
        }
        std::size_t Start = FPos;
        while (FPos < FFmt.size() && FFmt[FPos] >= '0' && FFmt[FPos] <= '9') {
            Value = Value * 10 + (FFmt[FPos++] - '0');
            // Testing after each digit keeps Value small, so even a very long run of digits cannot
            // overflow it.
            if (Value > MaxNumber)
                InvalidFormat();
        }
        // No digits is different from 0: the caller uses it to tell an absent number from a
        // written one.
        if (FPos == Start)
            return std::nullopt;
        return static_cast<int>(Value);
    }

    TDirective ParseDirective() {
        TDirective Directive;
        // A leading number may be an index or a width; only a ':' after it tells which. In "%1:8d"
        // the 1 is reset and 8 is read as the width, while in "%8d" the 8 is kept.
        std::optional<int> First = ParseNumber();
        if (First && FPos < FFmt.size() && FFmt[FPos] == ':') {
            ++FPos;
            // A "*" index can be negative, so both ends are tested before the cast.
            if (*First < 0 || static_cast<std::size_t>(*First) >= FCount)
                ArgumentMissing();
            // Later "*" values also count from here: "%1:*d" takes its width from argument 1 and
            // its value from argument 2.
            FNext = static_cast<std::size_t>(*First);
            First.reset();
        }
        if (!First) {
            if (FPos < FFmt.size() && FFmt[FPos] == '-') {
                ++FPos;
                Directive.LeftJustify = true;
            }
            First = ParseNumber();
        }
        Directive.Width = First;
        // Only a "*" can bring a negative width; it means left-justify, so -6 acts like "-6"
        // written in the format.
        if (Directive.Width && *Directive.Width < 0) {
            Directive.LeftJustify = true;
            Directive.Width = -*Directive.Width;
        }
        if (FPos < FFmt.size() && FFmt[FPos] == '.') {
            ++FPos;
            // A '.' without digits means precision 0, whereas a negative "*" precision counts as
            // none given and leaves the type's default.
            Directive.Precision = ParseNumber().value_or(0);
            if (*Directive.Precision < 0)
                Directive.Precision.reset();
        }
        if (FPos >= FFmt.size())
            InvalidFormat();
        char Type = FFmt[FPos++];
        Directive.Type = (Type >= 'A' && Type <= 'Z') ? static_cast<char>(Type - 'A' + 'a') : Type;
        return Directive;
    }

    // Called with base 10 or 16; the longest result, 20 decimal digits, fits the buffer.
    static std::string Digits(std::uint64_t Value, int Base) {
        char Buf[32];
        auto Res = std::to_chars(Buf, Buf + sizeof Buf, Value, Base);
        std::string Text(Buf, Res.ptr);
        for (char& C : Text)
            if (C >= 'a' && C <= 'f')
                C = static_cast<char>(C - 'a' + 'A');
        return Text;
    }

    // Precision is a minimum here: longer numbers are never cut.
    static std::string ZeroPad(std::string Text, const TDirective& Directive) {
        if (Directive.Precision && Text.size() < static_cast<std::size_t>(*Directive.Precision))
            Text.insert(0, static_cast<std::size_t>(*Directive.Precision) - Text.size(), '0');
        return Text;
    }

    // The bits of an integer argument as %u and %x show them: a negative 32-bit integer
    // as its 32-bit two's complement, a wider one as 64 bits.
    std::uint64_t UnsignedBits(const TFormatArg& Arg) const {
        if (Arg.Kind() == TFormatArg::fkUnsigned)
            return Arg.AsUnsigned();
        if (Arg.Kind() != TFormatArg::fkInteger)
            InvalidFormat();
        // An int of -1 gives FFFFFFFF with %x, while a 64-bit -1 takes the line below and gives 16
        // F's.
        if (Arg.AsInteger() < 0 && Arg.IsNarrow())
            return static_cast<std::uint32_t>(Arg.AsInteger());
        return static_cast<std::uint64_t>(Arg.AsInteger());
    }

    std::string Decimal(const TFormatArg& Arg, const TDirective& Directive) const {
        if (Arg.Kind() == TFormatArg::fkUnsigned)
            return ZeroPad(Digits(Arg.AsUnsigned(), 10), Directive);
        if (Arg.Kind() != TFormatArg::fkInteger)
            InvalidFormat();
        const std::int64_t Value = Arg.AsInteger();
        // The magnitude of INT64_MIN does not fit a signed type, so negate as unsigned.
        const std::uint64_t Magnitude =
            Value < 0 ? 0 - static_cast<std::uint64_t>(Value) : static_cast<std::uint64_t>(Value);
        // The sign is added after the zeros and does not count toward the precision: "%.5d" of -42
        // gives "-00042".
        return (Value < 0 ? "-" : "") + ZeroPad(Digits(Magnitude, 10), Directive);
    }

    std::string Floating(const TFormatArg& Arg, const TDirective& Directive) const {
        // Fixed forms of a Currency are made from the Currency itself; only 'e' and 'g' convert it
        // to a double.
        if (Arg.Kind() == TFormatArg::fkCurrency && (Directive.Type == 'f' || Directive.Type == 'n')) {
            std::string Text = CurrToStrF(Arg.AsCurrency(), Directive.Precision.value_or(2));
            return Directive.Type == 'n' ? GroupThousands(Text) : Text;
        }
        double Value;
        if (Arg.Kind() == TFormatArg::fkFloat)
            Value = Arg.AsFloat();
        else if (Arg.Kind() == TFormatArg::fkCurrency)
            Value = Arg.AsCurrency().ToDouble();
        else
            InvalidFormat();
        switch (Directive.Type) {
        case 'e':
            return FloatToTextExponent(Value, Directive.Precision.value_or(15));
        case 'f':
            return FloatToTextFixed(Value, Directive.Precision.value_or(2));
        case 'g':
            return FloatToTextGeneral(Value, Directive.Precision.value_or(15));
        default:
            return GroupThousands(FloatToTextFixed(Value, Directive.Precision.value_or(2)));
        }
    }

    // The text cut to at most Precision bytes, backing off to the start of a character.
    std::string Text(const TFormatArg& Arg, const TDirective& Directive) const {
        if (Arg.Kind() != TFormatArg::fkString)
            InvalidFormat();
        std::string_view S = Arg.AsString();
        if (Directive.Precision && S.size() > static_cast<std::size_t>(*Directive.Precision)) {
            std::size_t Cut = static_cast<std::size_t>(*Directive.Precision);
            // S[Cut] is the first byte to be dropped; if it is a continuation byte, the cut would
            // split a character. A two-byte character with precision 1 backs off to 0 and yields
            // an empty text. Reading S[Cut] is in range because S is longer than the precision.
            while (Cut > 0 && (static_cast<unsigned char>(S[Cut]) & 0xC0) == 0x80)
                --Cut;
            S = S.substr(0, Cut);
        }
        return std::string(S);
    }

    std::string Convert(const TDirective& Directive, const TFormatArg& Arg) const {
        switch (Directive.Type) {
        case 'd':
            return Decimal(Arg, Directive);
        case 'u':
            return ZeroPad(Digits(UnsignedBits(Arg), 10), Directive);
        case 'x':
            return ZeroPad(Digits(UnsignedBits(Arg), 16), Directive);
        case 'e':
        case 'f':
        case 'g':
        case 'n':
            return Floating(Arg, Directive);
        case 's':
            return Text(Arg, Directive);
        case 'p':
            if (Arg.Kind() != TFormatArg::fkPointer)
                InvalidFormat();
            // Builds its own directive, so a precision given in the format has no effect on
            // pointers.
            return ZeroPad(Digits(reinterpret_cast<std::uintptr_t>(Arg.AsPointer()), 16),
                           TDirective{false, std::nullopt, 16, 'p'});
        default:
            InvalidFormat();
        }
    }

    void Pad(const TDirective& Directive, const std::string& Text) {
        // Counts every byte except UTF-8 continuation bytes, so an accented two-byte letter fills
        // one column of the width. A text longer than the width is written whole.
        std::size_t Length = 0;
        for (unsigned char C : Text)
            Length += (C & 0xC0) != 0x80;
        const std::size_t Width = Directive.Width ? static_cast<std::size_t>(*Directive.Width) : 0;
        const std::size_t Fill = Width > Length ? Width - Length : 0;
        if (!Directive.LeftJustify)
            FResult.append(Fill, ' ');
        FResult += Text;
        if (Directive.LeftJustify)
            FResult.append(Fill, ' ');
    }

    std::string_view FFmt;
    // Borrowed from the caller, as is the text behind FFmt; both must outlive the formatter.
    const TFormatArg* FArgs;
    std::size_t FCount;
    std::size_t FPos = 0;
    std::size_t FNext = 0;
    std::string FResult;
};

}  // namespace

std::string Format(std::string_view Fmt, std::initializer_list<TFormatArg> Args) {
    return TFormatter(Fmt, Args.begin(), Args.size()).Run();
}

std::string FormatV(std::string_view Fmt, const std::vector<TFormatArg>& Args) {
    // An empty vector may give a null pointer, but with a count of 0 NextArg raises before using
    // it.
    return TFormatter(Fmt, Args.data(), Args.size()).Run();
}

}  // namespace host
