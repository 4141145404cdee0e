// Picture formats: a section is read once for its placeholders, the number is rounded to
// what they allow, and the section is walked again writing digits where placeholders stand.
#include "host/sysutils/FormatFloat.h"

#include "host/sysutils/FloatText.h"
#include "host/sysutils/Strings.h"

#include <cmath>
#include <functional>
#include <vector>

namespace host {

namespace {

// Writes a number by a picture of up to three sections, for positive, negative and zero values.
// FormatPicture splits the picture, lets Analyze count the placeholders of the chosen section, has
// Digits round the magnitude to them, and then TWriter walks the same section again to place the
// digits. Whether a value is zero is known only after rounding, so the zero section is chosen last
// and analyzed anew. FormatFloat and FormatCurr differ in the function they pass for fixed text.
// Analyze and TWriter must agree on quotes, points and exponents, or digits would land in the
// wrong places.
bool IsQuote(char C) { return C == '\'' || C == '"'; }

// Without a sign after it an E is ordinary text, as in "0 EUR".
bool IsExponent(std::string_view S, std::size_t I) {
    return (S[I] == 'E' || S[I] == 'e') && I + 1 < S.size() && (S[I + 1] == '+' || S[I + 1] == '-');
}

// The position after a quoted literal that starts at I (or the end when it is not closed).
std::size_t AfterQuote(std::string_view S, std::size_t I) {
    // Only the same quote character closes a literal, so the other kind can stand inside it.
    const std::size_t Close = S.find(S[I], I + 1);
    return Close == std::string_view::npos ? S.size() : Close + 1;
}

// Returns at least one section, even for empty text, and keeps empty ones, so positions stay
// meaningful: "0;;nil" has an empty second section. A ';' inside quotes does not split.
std::vector<std::string_view> SplitSections(std::string_view Fmt) {
    std::vector<std::string_view> Sections;
    std::size_t Start = 0;
    for (std::size_t I = 0; I < Fmt.size();) {
        if (IsQuote(Fmt[I])) {
            I = AfterQuote(Fmt, I);
        } else if (Fmt[I] == ';') {
            Sections.push_back(Fmt.substr(Start, I - Start));
            Start = ++I;
        } else {
            ++I;
        }
    }
    Sections.push_back(Fmt.substr(Start));
    return Sections;
}

struct TPicture {
    int IntPlaces = 0;
    int MinInt = 0;                                     // placeholders from the first '0'
    int FracPlaces = 0;
    int MinFrac = 0;                                    // placeholders up to the last '0'
    bool Grouping = false;
    bool Scientific = false;
    int ExpDigits = 0;
};

TPicture Analyze(std::string_view S) {
    TPicture P;
    bool AfterPoint = false;
    int FirstZero = -1;
    for (std::size_t I = 0; I < S.size();) {
        const char C = S[I];
        if (IsQuote(C)) {
            I = AfterQuote(S, I);
            continue;
        }
        if (IsExponent(S, I)) {
            P.Scientific = true;
            for (I += 2; I < S.size() && S[I] == '0'; ++I)
                ++P.ExpDigits;
            break;                                      // what follows is literal text
        }
        if (C == '0' || C == '#') {
            if (AfterPoint) {
                ++P.FracPlaces;
                // Overwritten by each later '0', so "0.0#0" requires 3 decimals and "0.0#" only 1.
                if (C == '0')
                    P.MinFrac = P.FracPlaces;
            } else {
                if (C == '0' && FirstZero < 0)
                    FirstZero = P.IntPlaces;
                ++P.IntPlaces;
            }
        } else if (C == '.') {
            AfterPoint = true;
        } else if (C == ',' && !AfterPoint) {
            P.Grouping = true;
        }
        ++I;
    }
    // A '#' after the first '0' counts as required too: "#,##0" has 4 places with the first zero
    // at 3, giving 1, while "0##" gives 3.
    P.MinInt = FirstZero < 0 ? 0 : P.IntPlaces - FirstZero;
    return P;
}

struct TDigits {
    std::string Int;                                    // without leading zeros beyond MinInt
    std::string Frac;
    int Exponent = 0;
    bool Zero = true;
};

// Fixed(Decimals) gives the magnitude in fixed notation with that many decimals.
using TFixedText = std::function<std::string(int Decimals)>;

TDigits Digits(const TPicture& P, double Magnitude, const TFixedText& Fixed) {
    TDigits D;
    if (P.Scientific) {
        // The mantissa needs at least one integer digit, even if the picture has no place for it.
        const int Lead = P.IntPlaces > 0 ? P.IntPlaces : 1;
        const std::string Text = FloatToTextExponent(Magnitude, Lead + P.FracPlaces);
        const std::size_t E = Text.find('E');
        std::string All;
        for (char C : Text.substr(0, E))
            if (C != '.')
                All += C;
        // Digits beyond a double's precision are zeros, so a long picture still gets all its
        // integer digits.
        if (All.size() < static_cast<std::size_t>(Lead))
            All.append(static_cast<std::size_t>(Lead) - All.size(), '0');
        // FloatToTextExponent puts one digit before the point, so each further leading digit
        // lowers the exponent by one. With "00.0E+0", 1234.5 becomes "1.23E+003", then Int "12",
        // Frac "3" and exponent 3 - 1 = 2, written as "12.3E+2".
        D.Exponent = Magnitude == 0 ? 0 : std::stoi(Text.substr(E + 1)) - (Lead - 1);
        D.Int = All.substr(0, static_cast<std::size_t>(Lead));
        D.Frac = All.substr(static_cast<std::size_t>(Lead));
    } else {
        const std::string Text = Fixed(P.FracPlaces);
        const std::size_t Point = Text.find('.');
        D.Int = Text.substr(0, Point);
        D.Frac = Point == std::string::npos ? "" : Text.substr(Point + 1);
        // For a magnitude below 1 this removes the whole integer part; the padding below restores
        // what the picture requires. So 0.5 gives ".5" with "#.##" and "0.5" with "0.##".
        D.Int.erase(0, D.Int.find_first_not_of('0'));
        if (D.Int.size() < static_cast<std::size_t>(P.MinInt))
            D.Int.insert(0, static_cast<std::size_t>(P.MinInt) - D.Int.size(), '0');
    }
    while (D.Frac.size() > static_cast<std::size_t>(P.MinFrac) && D.Frac.back() == '0')
        D.Frac.pop_back();
    // Judged on the rounded digits: 0.001 with "0.00" counts as zero.
    D.Zero = (D.Int + D.Frac).find_first_not_of('0') == std::string::npos;
    return D;
}

class TWriter {
public:
    TWriter(const TPicture& P, const TDigits& D) : FP(P), FD(D) {
        // Positive when there are more integer digits than placeholders, negative when there are
        // fewer. With "#,##0", 1234567 gives 3 digits to write ahead, and 12 gives -2, so two
        // placeholders stay empty.
        FLead = static_cast<int>(D.Int.size()) - P.IntPlaces;
    }

    std::string Write(std::string_view S) {
        for (std::size_t I = 0; I < S.size();) {
            const char C = S[I];
            if (IsQuote(C)) {
                const std::size_t Close = S.find(C, I + 1);
                // An unclosed quote runs to the end of the section, matching AfterQuote; the
                // quotes themselves are not written.
                const std::size_t End = Close == std::string_view::npos ? S.size() : Close;
                FOut.append(S.substr(I + 1, End - I - 1));
                I = End + 1;
            } else if (!FDone && IsExponent(S, I)) {
                WriteLeadIfPending();
                WriteExponent(C, S[I + 1] == '+');
                for (I += 2; I < S.size() && S[I] == '0'; ++I) {
                }
                // From here on placeholders, points and commas are plain text, as in Analyze,
                // which stops at the exponent. Quoted literals are still unwrapped.
                FDone = true;
            } else if (!FDone && (C == '0' || C == '#')) {
                Placeholder();
                ++I;
            } else if (!FDone && C == '.' && !FAfterPoint) {
                // Integer digits must be out before the point, even when no placeholder precedes
                // it: 12.5 with ".00" gives "12.50".
                WriteLeadIfPending();
                FAfterPoint = true;
                // With "0.##" the value 3 has no decimals left, so the point is dropped as well.
                if (!FD.Frac.empty())
                    FOut += '.';
                ++I;
            } else if (!FDone && C == ',') {
                ++I;                                    // grouping is written with the digits
            } else {
                FOut += C;
                ++I;
            }
        }
        WriteLeadIfPending();
        return FOut;
    }

private:
    void Digit(int Index) {
        FOut += FD.Int[static_cast<std::size_t>(Index)];
        // Counts the digits to the right within the number, not the picture, so the position of
        // the ',' in the picture does not matter.
        const int Left = static_cast<int>(FD.Int.size()) - 1 - Index;
        if (FP.Grouping && Left > 0 && Left % 3 == 0)
            FOut += ',';
    }

    // Digits beyond the integer placeholders go where the first placeholder stands.
    void WriteLeadIfPending() {
        if (FLeadWritten)
            return;
        FLeadWritten = true;
        for (int I = 0; I < FLead; ++I)
            Digit(I);
    }

    void Placeholder() {
        if (FAfterPoint) {
            // Once the trimmed decimals are used up, the remaining placeholders write nothing.
            if (FFracIndex < FD.Frac.size())
                FOut += FD.Frac[FFracIndex++];
            return;
        }
        WriteLeadIfPending();
        // With a negative FLead the first placeholders get indexes below 0 and are skipped, which
        // aligns the digits to the right.
        const int Index = FLead + FIntIndex++;
        if (Index >= 0)
            Digit(Index);
    }

    // Keeps the letter's case from the picture. "E-" shows a sign for negative exponents only,
    // "E+" for all; the zeros after it set the minimum number of digits.
    void WriteExponent(char E, bool AlwaysSign) {
        FOut += E;
        if (FD.Exponent < 0)
            FOut += '-';
        else if (AlwaysSign)
            FOut += '+';
        std::string Text = std::to_string(std::abs(FD.Exponent));
        if (Text.size() < static_cast<std::size_t>(FP.ExpDigits))
            Text.insert(0, static_cast<std::size_t>(FP.ExpDigits) - Text.size(), '0');
        FOut += Text;
    }

    // References to the caller's objects, which must stay alive and unchanged until Write returns.
    const TPicture& FP;
    const TDigits& FD;
    int FLead = 0;
    bool FLeadWritten = false;
    int FIntIndex = 0;
    std::size_t FFracIndex = 0;
    bool FAfterPoint = false;
    bool FDone = false;
    std::string FOut;
};

std::string FormatPicture(std::string_view Fmt, double Magnitude, bool Negative,
                          const TFixedText& Fixed) {
    const auto Sections = SplitSections(Fmt);
    std::string_view Section = Sections[0];
    bool WriteSign = Negative;
    // A negative section supplies its own marking, such as parentheses, so no minus is added. An
    // empty one falls back to the first section with a minus.
    if (Negative && Sections.size() > 1 && !Sections[1].empty()) {
        Section = Sections[1];
        WriteSign = false;
    }
    TPicture P = Analyze(Section);
    TDigits D = Digits(P, Magnitude, Fixed);
    if (D.Zero && Sections.size() > 2 && !Sections[2].empty()) {
        Section = Sections[2];
        P = Analyze(Section);
        // The digits are rebuilt from an exact 0, because this section may have more decimals than
        // the one that rounded the value away.
        D = Digits(P, 0, [](int Decimals) { return FloatToTextFixed(0, Decimals); });
        WriteSign = false;
    }
    const std::string Text = TWriter(P, D).Write(Section);
    // A negative value rounded to zero shows no minus: -0.001 with "0.00" gives "0.00".
    return (WriteSign && !D.Zero ? "-" : "") + Text;
}

}  // namespace

std::string FormatFloat(std::string_view Fmt, double Value) {
    // NaN and infinities have no digits to place, so they bypass the picture.
    if (Fmt.empty() || !std::isfinite(Value))
        return FloatToStr(Value);
    const double Magnitude = std::fabs(Value);
    return FormatPicture(Fmt, Magnitude, Value < 0,
                         [Magnitude](int Decimals) { return FloatToTextFixed(Magnitude, Decimals); });
}

std::string FormatCurr(std::string_view Fmt, Currency Value) {
    if (Fmt.empty())
        return CurrToStr(Value);
    const bool Negative = Value.Raw() < 0;
    // The double serves only scientific pictures; fixed ones take their digits from the Currency
    // through the function passed here.
    return FormatPicture(Fmt, std::fabs(Value.ToDouble()), Negative, [Value, Negative](int Decimals) {
        std::string Text = CurrToStrF(Value, Decimals);
        // FormatPicture expects a magnitude and adds the sign itself, so a leading minus is
        // removed here.
        return Negative && !Text.empty() && Text[0] == '-' ? Text.substr(1) : Text;
    });
}

}  // namespace host
