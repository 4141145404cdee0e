// Floating-point text forms built on std::to_chars, which is exact and locale-independent.
#include "host/sysutils/FloatText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace host {

namespace {

// Turns a double into general, exponent or fixed text, and groups the digits of a fixed text. The
// three number forms first let NonFinite settle NaN and infinities, then round the magnitude with
// std::to_chars after AwayOnTie has nudged decimal ties upward, and apply the sign afterwards. The
// general and exponent forms share ToDecimal, which hands them bare digits and an exponent to lay
// out; the fixed form takes the to_chars text as it is. Nothing is kept between calls.
bool NonFinite(double Value, std::string& Text) {
    if (std::isnan(Value))
        Text = "NAN";
    else if (std::isinf(Value))
        Text = Value < 0 ? "-INF" : "INF";
    else
        return false;
    return true;
}

// True when Magnitude lies exactly halfway between two texts of Precision digits in Form.
// std::to_chars rounds such ties to even; the host's texts round them away from zero.
bool IsTie(double Magnitude, std::chars_format Form, int Precision) {
    char Buf[400];
    // One digit more than requested is written, since a tie must show a 5 in that extra place.
    auto Res = std::to_chars(Buf, Buf + sizeof Buf, Magnitude, Form, Precision + 1);
    std::string_view Text(Buf, static_cast<std::size_t>(Res.ptr - Buf));
    const std::size_t Last = std::min(Text.find('e'), Text.size()) - 1;
    if (Text[Last] != '5')
        return false;
    // Reading the text back compares doubles, not exact binary values: 1.005 at 2 decimals gives
    // "1.005", which reads back equal and counts as a tie, though the stored value lies slightly
    // below it. 1.0051 also gives "1.005" but reads back different, so it is rounded normally.
    double Back = 0;
    std::from_chars(Text.data(), Text.data() + Text.size(), Back);
    return Back == Magnitude;
}

// Magnitude moved just past a tie, so that rounding to nearest goes away from zero.
double AwayOnTie(double Magnitude, std::chars_format Form, int Precision) {
    // Expects a magnitude, as the step goes toward positive infinity. 2.5 at 0 decimals would
    // round to even as 2; the next double above it rounds to 3.
    if (IsTie(Magnitude, Form, Precision))
        return std::nextafter(Magnitude, HUGE_VAL);
    return Magnitude;
}

// The significant digits (no point) and the decimal exponent of the first of them, for the
// magnitude of Value rounded to Precision digits.
struct TDecimal {
    std::string Digits;
    int Exponent = 0;
};

// Precision must be at least 1. For 1234.5 and 4 digits, the tie is nudged, the text becomes
// "1.235e+03", and the result is Digits "1235" with Exponent 3.
TDecimal ToDecimal(double Magnitude, int Precision) {
    constexpr auto Form = std::chars_format::scientific;
    Magnitude = AwayOnTie(Magnitude, Form, Precision - 1);
    char Buf[64];
    auto Res = std::to_chars(Buf, Buf + sizeof Buf, Magnitude, Form, Precision - 1);
    std::string_view Text(Buf, static_cast<std::size_t>(Res.ptr - Buf));
    auto E = Text.find('e');
    TDecimal D;
    for (char C : Text.substr(0, E))
        if (C != '.')
            D.Digits += C;
    // std::from_chars rejects a leading '+', so it is skipped; a '-' is left in for it to read.
    std::from_chars(Text.data() + E + (Text[E + 1] == '+' ? 2 : 1), Text.data() + Text.size(),
                    D.Exponent);
    return D;
}

int ClampPrecision(int Precision) { return std::clamp(Precision, 1, 17); }

}  // namespace

std::string FloatToTextGeneral(double Value, int Precision) {
    std::string Text;
    if (NonFinite(Value, Text))
        return Text;
    // Also catches negative zero, which thus gets no sign.
    if (Value == 0)
        return "0";
    TDecimal D = ToDecimal(std::fabs(Value), ClampPrecision(Precision));
    while (D.Digits.size() > 1 && D.Digits.back() == '0')
        D.Digits.pop_back();
    if (Value < 0)
        Text = "-";
    const int Before = D.Exponent + 1;                       // digits before the point
    // The form is chosen after rounding: 99.9 at 2 digits has become 1.0E2, so Before is 3 and the
    // text is "1E2". At the lower end 0.0001 has Before -3 and stays fixed, while 0.00001 has -4
    // and becomes "1E-5".
    if (Before > ClampPrecision(Precision) || Before < -3) {
        Text += D.Digits[0];
        if (D.Digits.size() > 1)
            Text += "." + D.Digits.substr(1);
        Text += 'E';
        if (D.Exponent < 0)
            Text += '-';
        Text += std::to_string(std::abs(D.Exponent));
    } else if (Before <= 0) {
        Text += "0." + std::string(static_cast<std::size_t>(-Before), '0') + D.Digits;
    } else if (D.Digits.size() <= static_cast<std::size_t>(Before)) {
        // Restores zeros trimmed above or standing before the point: 1200 has Digits "12" and
        // Before 4, so two are added.
        Text += D.Digits + std::string(static_cast<std::size_t>(Before) - D.Digits.size(), '0');
    } else {
        Text += D.Digits.substr(0, static_cast<std::size_t>(Before)) + "." +
                D.Digits.substr(static_cast<std::size_t>(Before));
    }
    return Text;
}

std::string FloatToTextExponent(double Value, int Precision) {
    std::string Text;
    if (NonFinite(Value, Text))
        return Text;
    TDecimal D = ToDecimal(std::fabs(Value), ClampPrecision(Precision));
    if (Value == 0)
        D.Exponent = 0;
    if (std::signbit(Value) && Value != 0)
        Text = "-";
    Text += D.Digits[0];
    if (D.Digits.size() > 1)
        Text += "." + D.Digits.substr(1);
    std::string Exp = std::to_string(std::abs(D.Exponent));
    Text += D.Exponent < 0 ? "E-" : "E+";
    Text += std::string(Exp.size() < 3 ? 3 - Exp.size() : 0, '0') + Exp;
    return Text;
}

std::string FloatToTextFixed(double Value, int Decimals) {
    std::string Text;
    if (NonFinite(Value, Text))
        return Text;
    Decimals = std::clamp(Decimals, 0, 64);
    constexpr auto Form = std::chars_format::fixed;
    const double Magnitude = AwayOnTie(std::fabs(Value), Form, Decimals);
    // Large enough for any double in fixed form with 65 decimals.
    char Buf[400];
    // The sign returns only after the nudge, so negative ties also move away from zero: -2.5 at 0
    // decimals gives "-3".
    auto Res = std::to_chars(Buf, Buf + sizeof Buf, std::signbit(Value) ? -Magnitude : Magnitude,
                             Form, Decimals);
    Text.assign(Buf, Res.ptr);
    // Small negatives can round to nothing: -0.004 at 2 decimals gives "-0.00", which loses its
    // sign here.
    if (Text[0] == '-' && Text.find_first_not_of("0.", 1) == std::string::npos)
        Text.erase(0, 1);
    return Text;
}

std::string GroupThousands(const std::string& Fixed) {
    const std::size_t Start = Fixed.size() > 0 && Fixed[0] == '-' ? 1 : 0;
    std::size_t End = Fixed.find('.');
    if (End == std::string::npos)
        End = Fixed.size();
    if (Fixed.find_first_not_of("0123456789", Start) < End)
        return Fixed;                                        // INF, NAN
    std::string Text = Fixed.substr(0, Start);
    for (std::size_t I = Start; I < End; ++I) {
        Text += Fixed[I];
        // Counting the digits still to come places the commas from the right: in "1234567.89" they
        // follow the 1 and the 4, with 6 and 3 digits left.
        const std::size_t Left = End - I - 1;
        if (Left > 0 && Left % 3 == 0)
            Text += ',';
    }
    return Text + Fixed.substr(End);
}

}  // namespace host
