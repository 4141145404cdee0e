// Integer, floating, currency and BCD fields. Integers of every width share one
// implementation that differs only in the buffer width and the range of the type; a value
// outside the range (or outside MinValue..MaxValue when those are set) is refused with the
// range error rather than cut.
#include "host/db/FieldKinds.h"

#include "host/db/DBConsts.h"
#include "host/db/DBError.h"
#include "host/sysutils/Format.h"
#include "host/sysutils/Strings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace host {

namespace {

// An integer field's buffer holds the value in the field's own width.
template <class TNative>
bool ReadNative(const TField& Field, std::int64_t& Value) {
    TNative Native = 0;
    // On a null field Value is left untouched, so callers that preset it to 0 read null as 0.
    if (!Field.GetData(&Native))
        return false;
    Value = Native;
    return true;
}

// The cast checks nothing: 40000 written as a 16-bit value would come back as -25536. Callers
// therefore run CheckRange before they write.
template <class TNative>
void WriteNative(TField& Field, std::int64_t Value) {
    auto Native = static_cast<TNative>(Value);
    Field.SetData(&Native);
}

}  // namespace

TNumericField::TNumericField(TComponent* AOwner) : TField(AOwner) {}

// --- Integers ----------------------------------------------------------------------------

TIntegerField::TIntegerField(TComponent* AOwner)
    : TIntegerField(AOwner, ftInteger, std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max()) {}

// The derived integer kinds pass their type and its limits here. These limits stay apart from
// MinValue and MaxValue, which can only narrow them.
TIntegerField::TIntegerField(TComponent* AOwner, TFieldType Type, std::int64_t MinRange,
                             std::int64_t MaxRange)
    : TNumericField(AOwner), FMinRange(MinRange), FMaxRange(MaxRange) {
    SetFieldType(Type);
    SetValidChars("+-0123456789");
}

bool TIntegerField::ReadValue(std::int64_t& Value) const { return ReadNative<std::int32_t>(*this, Value); }
void TIntegerField::WriteValue(std::int64_t Value) { WriteNative<std::int32_t>(*this, Value); }

// The allowed range is the overlap of the type's limits and the user's. A smallint field with
// MinValue 1 and MaxValue 100000 accepts 1..32767, and the error message quotes that narrowed
// range.
void TIntegerField::CheckRange(std::int64_t Value) const {
    std::int64_t Min = FMinRange;
    std::int64_t Max = FMaxRange;
    // Both at zero means that no user limits are set. Once either is non-zero, a zero on the other
    // side counts as a real bound, so MinValue 0 with MaxValue 10 gives 0..10.
    if (FMinValue != 0 || FMaxValue != 0) {
        Min = std::max<std::int64_t>(Min, FMinValue);
        Max = std::min<std::int64_t>(Max, FMaxValue);
    }
    if (Value < Min || Value > Max)
        DatabaseErrorFmt(SFieldRangeError,
                         {IntToStr(Value), DisplayName(), IntToStr(Min), IntToStr(Max)}, this);
}

std::string TIntegerField::GetAsString() const {
    std::int64_t Value = 0;
    return ReadValue(Value) ? IntToStr(Value) : std::string();
}

// Blank text clears the field to null. Other text is parsed in 64 bits first, so a number too
// large for the field is reported as a range error and not as bad text.
void TIntegerField::SetAsStringValue(const std::string& Value) {
    std::string Text = Trim(Value);
    if (Text.empty()) {
        Clear();
        return;
    }
    std::int64_t Number = 0;
    if (!TryStrToInt64(Text, Number))
        DatabaseErrorFmt(SInvalidIntegerValue, {Value, DisplayName()}, this);
    CheckRange(Number);
    WriteValue(Number);
}

int TIntegerField::GetAsInteger() const {
    std::int64_t Value = 0;
    ReadValue(Value);
    // The narrowing loses nothing for the 16-bit and 32-bit kinds; TLargeintField overrides this
    // method because its values may not fit.
    return static_cast<int>(Value);
}

void TIntegerField::SetAsIntegerValue(int Value) {
    CheckRange(Value);
    WriteValue(Value);
}

double TIntegerField::GetAsFloat() const {
    std::int64_t Value = 0;
    ReadValue(Value);
    return static_cast<double>(Value);
}

void TIntegerField::SetAsFloatValue(double Value) {
    // Rounded half to even, as the host rounds; a value beyond 64 bits fails the range.
    double Rounded = std::nearbyint(Value);
    // The negated test also catches NaN, for which both comparisons are false. The bound 9.2e18
    // lies just below 2^63 (about 9.223e18), so the cast that follows is always defined.
    if (!(Rounded >= -9.2e18 && Rounded <= 9.2e18))
        DatabaseErrorFmt(SFieldRangeError,
                         {FloatToStr(Value), DisplayName(), IntToStr(FMinRange), IntToStr(FMaxRange)},
                         this);
    auto Number = static_cast<std::int64_t>(Rounded);
    CheckRange(Number);
    WriteValue(Number);
}

Currency TIntegerField::GetAsCurrency() const {
    std::int64_t Value = 0;
    ReadValue(Value);
    return Currency::FromInt64(Value);
}

// Null stays distinct from zero here, unlike in the numeric getters, which return 0 for both.
Variant TIntegerField::GetAsVariant() const {
    std::int64_t Value = 0;
    if (!ReadValue(Value))
        return Null();
    // Only smallint gets the 16-bit variant. A word value can reach 65535, which a short cannot
    // hold, so it goes out as an int.
    if (DataType() == ftSmallint)
        return Variant(static_cast<short>(Value));
    return Variant(static_cast<int>(Value));
}

// The value travels as 64 bits up to CheckRange, so one outside the field's width is refused
// before WriteValue narrows it.
void TIntegerField::SetAsVariantValue(const Variant& Value) {
    std::int64_t Number = Value.AsInt64();
    CheckRange(Number);
    WriteValue(Number);
}

TSmallintField::TSmallintField(TComponent* AOwner)
    : TIntegerField(AOwner, ftSmallint, std::numeric_limits<std::int16_t>::min(),
                    std::numeric_limits<std::int16_t>::max()) {}

// The inherited getters and setters reach the buffer only through this pair, so its width must
// agree with the limits given to the constructor.
bool TSmallintField::ReadValue(std::int64_t& Value) const { return ReadNative<std::int16_t>(*this, Value); }
void TSmallintField::WriteValue(std::int64_t Value) { WriteNative<std::int16_t>(*this, Value); }

TWordField::TWordField(TComponent* AOwner)
    : TIntegerField(AOwner, ftWord, 0, std::numeric_limits<std::uint16_t>::max()) {}

// The unsigned type matters: the stored bits of 65535 would read as -1 through a signed 16-bit
// value.
bool TWordField::ReadValue(std::int64_t& Value) const { return ReadNative<std::uint16_t>(*this, Value); }
void TWordField::WriteValue(std::int64_t Value) { WriteNative<std::uint16_t>(*this, Value); }

TLargeintField::TLargeintField(TComponent* AOwner)
    : TIntegerField(AOwner, ftLargeint, std::numeric_limits<std::int64_t>::min(),
                    std::numeric_limits<std::int64_t>::max()) {}

bool TLargeintField::ReadValue(std::int64_t& Value) const { return ReadNative<std::int64_t>(*this, Value); }
void TLargeintField::WriteValue(std::int64_t Value) { WriteNative<std::int64_t>(*this, Value); }

// A null field reads as 0; GetAsVariant tells the two apart.
std::int64_t TLargeintField::AsLargeInt() const {
    std::int64_t Value = 0;
    ReadValue(Value);
    return Value;
}

void TLargeintField::SetAsLargeInt(std::int64_t Value) {
    CheckRange(Value);
    WriteValue(Value);
}

// Replaces the inherited plain cast: a value beyond 32 bits raises the range error, which quotes
// the limits of int and not those of the field.
int TLargeintField::GetAsInteger() const {
    const std::int64_t Value = AsLargeInt();
    if (Value < std::numeric_limits<std::int32_t>::min() || Value > std::numeric_limits<std::int32_t>::max())
        DatabaseErrorFmt(SFieldRangeError,
                         {IntToStr(Value), DisplayName(), IntToStr(std::numeric_limits<std::int32_t>::min()),
                          IntToStr(std::numeric_limits<std::int32_t>::max())},
                         this);
    return static_cast<int>(Value);
}

// Keeps all 64 bits, where the inherited version would narrow the value to int.
Variant TLargeintField::GetAsVariant() const {
    std::int64_t Value = 0;
    if (!ReadValue(Value))
        return Null();
    return Variant(Value);
}

TAutoIncField::TAutoIncField(TComponent* AOwner)
    : TIntegerField(AOwner, ftAutoInc, std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max()) {}

// --- Floating point ----------------------------------------------------------------------

TFloatField::TFloatField(TComponent* AOwner) : TFloatField(AOwner, ftFloat) {}

TFloatField::TFloatField(TComponent* AOwner, TFieldType Type) : TNumericField(AOwner) {
    SetFieldType(Type);
    SetValidChars("+-0123456789.eE");
}

// Both limits at zero switch the check off; otherwise the limits are inclusive.
void TFloatField::CheckRange(double Value) const {
    if (FMinValue == 0 && FMaxValue == 0)
        return;
    if (Value < FMinValue || Value > FMaxValue)
        DatabaseErrorFmt(SFieldRangeError,
                         {FloatToStr(Value), DisplayName(), FloatToStr(FMinValue), FloatToStr(FMaxValue)},
                         this);
}

std::string TFloatField::GetAsString() const {
    double Value = 0;
    if (!GetData(&Value))
        return {};
    // From 15 digits up the general conversion is used. Below that the text is rounded to
    // FPrecision significant digits, so 2.71828 with precision 3 gives 2.72. The stored value is
    // not changed.
    return FPrecision >= 15 ? FloatToStr(Value) : Format("%.*g", {FPrecision, Value});
}

// Blank text means null. The range is not checked here because SetAsFloatValue does it.
void TFloatField::SetAsStringValue(const std::string& Value) {
    std::string Text = Trim(Value);
    if (Text.empty()) {
        Clear();
        return;
    }
    double Number = 0;
    if (!TryStrToFloat(Text, Number))
        DatabaseErrorFmt(SInvalidFloatValue, {Value, DisplayName()}, this);
    SetAsFloatValue(Number);
}

// The step from double to int is left to Variant, so rounding and overflow follow its rules and
// not those of a C++ cast.
int TFloatField::GetAsInteger() const { return Variant(GetAsFloat()).AsInteger(); }

double TFloatField::GetAsFloat() const {
    double Value = 0;
    GetData(&Value);
    return Value;
}

// Text and variant input both end here, so this one check covers them; it must come before SetData
// for a refused value to leave the field as it was.
void TFloatField::SetAsFloatValue(double Value) {
    CheckRange(Value);
    SetData(&Value);
}

Currency TFloatField::GetAsCurrency() const { return Currency::FromDouble(GetAsFloat()); }

Variant TFloatField::GetAsVariant() const {
    double Value = 0;
    if (!GetData(&Value))
        return Null();
    return Variant(Value);
}

void TFloatField::SetAsVariantValue(const Variant& Value) { SetAsFloatValue(Value.AsDouble()); }

// Only display text of a currency field is fixed to two decimals. For editing, 2.5 stays 2.5 while
// it is displayed as 2.50, so digits beyond the second are not lost when the text is written back.
void TFloatField::GetText(std::string& Text, bool DisplayText) const {
    double Value = 0;
    if (!GetData(&Value)) {
        Text.clear();
        return;
    }
    if (DisplayText && FCurrency)
        Text = Format("%.2f", {Value});
    else
        Text = GetAsString();
}

// Values are stored as a double, as in the parent; only the field type and the display flag
// differ.
TCurrencyField::TCurrencyField(TComponent* AOwner) : TFloatField(AOwner, ftCurrency) {
    SetCurrency(true);
}

// --- BCD ---------------------------------------------------------------------------------

TBCDField::TBCDField(TComponent* AOwner) : TNumericField(AOwner) {
    SetFieldType(ftBCD);
    SetValidChars("+-0123456789.");
    // The same 4 is the default of the published Size property, so the two should change together.
    SetSize(4);
}

void TBCDField::CheckTypeSize(int Value) const {
    if (Value < 0 || Value > 32)
        DatabaseError(SInvalidFieldSize, this);
}

// The buffer holds the raw 64-bit integer of a Currency, not a packed decimal. Raw starts at 0 so
// that a null field gives zero.
Currency TBCDField::GetAsCurrency() const {
    std::int64_t Raw = 0;
    GetData(&Raw);
    return Currency::FromRaw(Raw);
}

// Text and variant input also end here, so the raw form is written in one place.
void TBCDField::SetAsCurrencyValue(Currency Value) {
    std::int64_t Raw = Value.Raw();
    SetData(&Raw);
}

// Null gives an empty text, whereas a stored zero gives the text of zero.
std::string TBCDField::GetAsString() const {
    std::int64_t Raw = 0;
    if (!GetData(&Raw))
        return {};
    return CurrToStr(Currency::FromRaw(Raw));
}

// Text is parsed straight to Currency without passing through a double, so decimal fractions pick
// up no binary rounding here.
void TBCDField::SetAsStringValue(const std::string& Value) {
    std::string Text = Trim(Value);
    if (Text.empty()) {
        Clear();
        return;
    }
    Currency Number;
    if (!TryStrToCurr(Text, Number))
        DatabaseErrorFmt(SInvalidFloatValue, {Value, DisplayName()}, this);
    SetAsCurrencyValue(Number);
}

int TBCDField::GetAsInteger() const { return Variant(GetAsCurrency()).AsInteger(); }

// Tests GetData itself instead of calling GetAsCurrency, which would turn null into zero.
Variant TBCDField::GetAsVariant() const {
    std::int64_t Raw = 0;
    if (!GetData(&Raw))
        return Null();
    return Variant(Currency::FromRaw(Raw));
}

void TBCDField::SetAsVariantValue(const Variant& Value) { SetAsCurrencyValue(Value.AsCurrency()); }

}  // namespace host
