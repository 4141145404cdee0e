// String and Boolean fields: texts with a terminating zero, and 16-bit truth values shown
// through their DisplayValues.
#include "host/db/FieldKinds.h"

#include "host/db/DBConsts.h"
#include "host/db/DBError.h"
#include "host/sysutils/DateTime.h"
#include "host/sysutils/Strings.h"

#include <cstring>

namespace host {

namespace {

// The longest prefix of Text of at most Limit bytes that does not end inside a UTF-8
// character, so that a cut value stays valid text.
std::size_t CutLength(const std::string& Text, std::size_t Limit) {
    if (Text.size() <= Limit)
        return Text.size();
    // Text[N] is the first byte to be dropped. While it is a continuation byte (10xxxxxx) the cut
    // would split a character, so N moves back. For an "a" followed by the bytes C3 A9 and a limit
    // of 2, Text[2] is A9, N becomes 1, and only the "a" is kept.
    std::size_t N = Limit;
    while (N > 0 && (static_cast<unsigned char>(Text[N]) & 0xC0) == 0x80)
        --N;
    return N;
}

}  // namespace

TStringField::TStringField(TComponent* AOwner) : TField(AOwner) {
    SetFieldType(ftString);
    SetSize(20);
}

// Zero is accepted; only negative sizes are refused.
void TStringField::CheckTypeSize(int Value) const {
    if (Value < 0)
        DatabaseError(SInvalidFieldSize, this);
}

// Returns false for null, which lets GetAsVariant tell null from an empty text; GetAsString gives
// an empty string for both.
bool TStringField::ReadText(std::string& Text) const {
    std::string Buffer(static_cast<std::size_t>(DataSize()), '\0');
    if (!GetData(Buffer.data())) {
        Text.clear();
        return false;
    }
    // Copies up to the first zero byte, so the unused rest of the buffer does not enter the text.
    Text.assign(Buffer.c_str());
    return true;
}

std::string TStringField::GetAsString() const {
    std::string Text;
    ReadText(Text);
    return Text;
}

// The zero-filled buffer supplies the terminator. Size limits bytes, not characters, and longer
// text is cut without an error. An empty value is stored as an empty text, not as null.
void TStringField::SetAsStringValue(const std::string& Value) {
    std::string Buffer(static_cast<std::size_t>(DataSize()), '\0');
    std::memcpy(Buffer.data(), Value.data(), CutLength(Value, static_cast<std::size_t>(Size())));
    SetData(Buffer.data());
}

int TStringField::GetAsInteger() const { return StrToInt(GetAsString()); }
void TStringField::SetAsIntegerValue(int Value) { SetAsStringValue(IntToStr(Value)); }
double TStringField::GetAsFloat() const { return StrToFloat(GetAsString()); }
void TStringField::SetAsFloatValue(double Value) { SetAsStringValue(FloatToStr(Value)); }
Currency TStringField::GetAsCurrency() const { return StrToCurr(GetAsString()); }

// Only the first letter counts, so "Yes" and "t" are true, while "1", an empty text and null are
// false.
bool TStringField::GetAsBoolean() const {
    std::string S = GetAsString();
    return !S.empty() && (S[0] == 'T' || S[0] == 't' || S[0] == 'Y' || S[0] == 'y');
}

// Writes letters that GetAsBoolean reads back.
void TStringField::SetAsBooleanValue(bool Value) { SetAsStringValue(Value ? "T" : "F"); }
TDateTime TStringField::GetAsDateTime() const { return StrToDateTime(GetAsString()); }
void TStringField::SetAsDateTimeValue(TDateTime Value) { SetAsStringValue(DateTimeToStr(Value)); }

Variant TStringField::GetAsVariant() const {
    std::string Text;
    if (!ReadText(Text))
        return Null();
    return Variant(std::move(Text));
}

void TStringField::SetAsVariantValue(const Variant& Value) { SetAsStringValue(Value.AsString()); }

// --- TBooleanField -----------------------------------------------------------------------

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner) {
    SetFieldType(ftBoolean);
    SetDisplayValues(STextTrueFalse);
}

// Splits at the first semicolon: "Yes;No" gives the two texts. Without a semicolon the whole
// string is the true text and the false text is empty.
void TBooleanField::SetDisplayValues(const std::string& Value) {
    FDisplayValues = Value;
    auto P = Value.find(';');
    FTrueText = Value.substr(0, P);
    FFalseText = P == std::string::npos ? std::string() : Value.substr(P + 1);
}

// Null reads as false, and any non-zero value as true.
bool TBooleanField::GetAsBoolean() const {
    std::int16_t Value = 0;
    return GetData(&Value) && Value != 0;
}

void TBooleanField::SetAsBooleanValue(bool Value) {
    std::int16_t Native = Value ? 1 : 0;
    SetData(&Native);
}

std::string TBooleanField::GetAsString() const {
    std::int16_t Value = 0;
    if (!GetData(&Value))
        return {};
    return Value != 0 ? FTrueText : FFalseText;
}

void TBooleanField::SetAsStringValue(const std::string& Value) {
    std::string Text = Trim(Value);
    if (Text.empty()) {
        Clear();
        return;
    }
    // A leading part of either text is enough ("T", "fal"), as a user types it.
    auto Matches = [&](const std::string& Candidate) {
        // An empty candidate must not match, and input longer than the candidate is refused.
        return !Candidate.empty() && Text.size() <= Candidate.size() &&
               AnsiSameText(Candidate.substr(0, Text.size()), Text);
    };
    // The false text is tried first, so it wins when a typed part fits both: with "On;Off", "o"
    // stores false.
    if (Matches(FFalseText))
        SetAsBooleanValue(false);
    else if (Matches(FTrueText))
        SetAsBooleanValue(true);
    else
        DatabaseErrorFmt(SInvalidBoolValue, {Value, DisplayName()}, this);
}

// Keeps null apart from false, which GetAsBoolean does not.
Variant TBooleanField::GetAsVariant() const {
    std::int16_t Value = 0;
    if (!GetData(&Value))
        return Null();
    return Variant(Value != 0);
}

void TBooleanField::SetAsVariantValue(const Variant& Value) { SetAsBooleanValue(Value.AsBoolean()); }

}  // namespace host
