// Exact decimal fields (ftFMTBcd): every value is brought to the field's precision and scale
// through TBcd's exact text forms, so no digit is lost on the way in or out.
#include "host/db/FieldKinds.h"

#include "host/db/DBConsts.h"
#include "host/db/DBError.h"
#include "host/sysutils/Strings.h"

namespace host {

// Converts each supported input type to a TBcd at the field's precision and scale, then lets Store
// either raise an error or write the result. Integers and text share the string path, while
// doubles and Currency have conversions of their own. The getters read the stored TBcd and convert
// it outward, giving empty text, a default number or a Null variant for NULL.
TFMTBCDField::TFMTBCDField(TComponent* AOwner) : TNumericField(AOwner) {
    SetFieldType(ftFMTBcd);
    SetValidChars("+-0123456789.eE");
    SetSize(4);
}

// Size is the scale here, so unlike the base class this kind accepts values other than zero.
void TFMTBCDField::CheckTypeSize(int Value) const {
    if (Value < 0 || Value > MaxBcdPrecision)
        DatabaseError(SInvalidFieldSize, this);
}

int TFMTBCDField::EffectivePrecision() const noexcept {
    // A precision that is out of range or smaller than the scale is ignored in favour of the
    // maximum: with Size 4, an FPrecision of 3 is replaced and 4 is used.
    return FPrecision >= 1 && FPrecision <= MaxBcdPrecision && FPrecision >= Size() ? FPrecision
                                                                                   : MaxBcdPrecision;
}

TBcd TFMTBCDField::AsBcd() const {
    TBcd Value;
    GetData(&Value);
    return Value;
}

// A value that does not fit is refused before anything is written, so the field keeps the
// value it had.
void TFMTBCDField::Store(TBcdResult Result, const TBcd& Value, const std::string& Shown) {
    if (Result == TBcdResult::NotANumber)
        DatabaseErrorFmt(SInvalidFloatValue, {Shown, DisplayName()}, this);
    if (Result == TBcdResult::OutOfRange) {
        const std::string Limit = BcdLimitText(EffectivePrecision(), Size());
        DatabaseErrorFmt(SFieldRangeError, {Shown, DisplayName(), "-" + Limit, Limit}, this);
    }
    TBcd Copy = Value;
    SetData(&Copy);
}

void TFMTBCDField::SetAsBcd(const TBcd& Value) {
    TBcd Scaled;
    const std::string Text = BcdToStr(Value);
    // Store takes its second argument by reference, so it sees Scaled as StrToBcd filled it,
    // whichever argument is evaluated first.
    Store(StrToBcd(Text, EffectivePrecision(), Size(), Scaled), Scaled, Text);
}

std::string TFMTBCDField::GetAsString() const {
    TBcd Value;
    return GetData(&Value) ? BcdToStr(Value) : std::string();
}

void TFMTBCDField::SetAsStringValue(const std::string& Value) {
    if (Trim(Value).empty()) {
        Clear();
        return;
    }
    TBcd Scaled;
    Store(StrToBcd(Value, EffectivePrecision(), Size(), Scaled), Scaled, Value);
}

int TFMTBCDField::GetAsInteger() const {
    TBcd Value;
    if (!GetData(&Value))
        return 0;
    return Variant(BcdToDouble(Value)).AsInteger();
}

void TFMTBCDField::SetAsIntegerValue(int Value) { SetAsStringValue(IntToStr(Value)); }

double TFMTBCDField::GetAsFloat() const {
    TBcd Value;
    return GetData(&Value) ? BcdToDouble(Value) : 0.0;
}

void TFMTBCDField::SetAsFloatValue(double Value) {
    TBcd Scaled;
    // The FloatToStr text serves error messages only; the stored value comes from DoubleToBcd.
    Store(DoubleToBcd(Value, EffectivePrecision(), Size(), Scaled), Scaled, FloatToStr(Value));
}

Currency TFMTBCDField::GetAsCurrency() const {
    TBcd Value;
    Currency Number;
    if (!GetData(&Value))
        return Number;
    // Currency is a 64-bit integer counting ten-thousandths, so its largest value is
    // 9223372036854775807 / 10000 = 922337203685477.5807.
    if (!BcdToCurr(Value, Number))
        DatabaseErrorFmt(SFieldRangeError,
                         {BcdToStr(Value), DisplayName(), "-922337203685477.5808", "922337203685477.5807"}, this);
    return Number;
}

void TFMTBCDField::SetAsCurrencyValue(Currency Value) {
    TBcd Scaled;
    Store(CurrToBcd(Value, EffectivePrecision(), Size(), Scaled), Scaled, CurrToStr(Value));
}

Variant TFMTBCDField::GetAsVariant() const {
    TBcd Value;
    if (!GetData(&Value))
        return Null();
    // Handed out as text because a double could round the digits; SetAsVariantValue takes such
    // text back through its default case.
    return Variant(BcdToStr(Value));
}

void TFMTBCDField::SetAsVariantValue(const Variant& Value) {
    switch (Value.VarType()) {
    case varDouble: case varSingle: SetAsFloatValue(Value.AsDouble()); break;
    case varCurrency: SetAsCurrencyValue(Value.AsCurrency()); break;
    case varSmallint: case varInteger: case varByte: case varInt64: case varBoolean:
        // Goes by way of text because SetAsIntegerValue takes an int, which cannot hold a varInt64
        // such as 5000000000.
        SetAsStringValue(IntToStr(Value.AsInt64()));
        break;
    default: SetAsStringValue(Value.AsString()); break;
    }
}

}  // namespace host
