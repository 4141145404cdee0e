// Date, time and date-time fields. Their native forms are the time stamp's parts: a day
// number, milliseconds since midnight, or both joined into one double of milliseconds.
#include "host/db/FieldKinds.h"

#include "host/db/DBConsts.h"
#include "host/db/DBError.h"
#include "host/sysutils/DateTime.h"
#include "host/sysutils/Strings.h"

#include <cmath>
#include <cstdint>

namespace host {

// Converts between TDateTime and the native buffers of three field kinds. The accessors work
// through ReadDateTime, WriteDateTime and DefaultText, and TDateField and TTimeField supply their
// own versions of those three to change the stored form. ReadDateTime returns false for NULL,
// which the callers turn into zero, empty text or a Null variant.
TDateTimeField::TDateTimeField(TComponent* AOwner) : TDateTimeField(AOwner, ftDateTime) {}

TDateTimeField::TDateTimeField(TComponent* AOwner, TFieldType Type) : TField(AOwner) {
    SetFieldType(Type);
}

bool TDateTimeField::ReadDateTime(TDateTime& Value) const {
    double MSecs = 0;
    if (!GetData(&MSecs))
        return false;
    // Rounds to the nearest millisecond instead of cutting off: 999.9999 becomes 1000, not 999.
    Value = TimeStampToDateTime(MSecsToTimeStamp(static_cast<std::int64_t>(std::llround(MSecs))));
    return true;
}

void TDateTimeField::WriteDateTime(TDateTime Value) {
    auto MSecs = static_cast<double>(TimeStampToMSecs(DateTimeToTimeStamp(Value)));
    SetData(&MSecs);
}

std::string TDateTimeField::DefaultText(TDateTime Value) const { return DateTimeToStr(Value); }

TDateTime TDateTimeField::GetAsDateTime() const {
    // Stays 0 when the field is NULL, so a caller that must tell NULL from a stored zero has to
    // ask IsNull.
    TDateTime Value = 0;
    ReadDateTime(Value);
    return Value;
}

void TDateTimeField::SetAsDateTimeValue(TDateTime Value) { WriteDateTime(Value); }

std::string TDateTimeField::GetAsString() const {
    std::string Text;
    // Passing false selects the editing text, so FDisplayFormat does not affect AsString.
    GetText(Text, false);
    return Text;
}

void TDateTimeField::SetAsStringValue(const std::string& Value) {
    std::string Text = Trim(Value);
    if (Text.empty()) {
        Clear();
        return;
    }
    TDateTime Parsed = 0;
    // Parsing finishes before the write, so text that is refused leaves the field unchanged.
    if (!TryStrToDateTime(Text, Parsed))
        DatabaseErrorFmt(SInvalidDateValue, {Value, DisplayName()}, this);
    WriteDateTime(Parsed);
}

Variant TDateTimeField::GetAsVariant() const {
    TDateTime Value = 0;
    if (!ReadDateTime(Value))
        return Null();
    return Variant::FromDateTime(Value);
}

// Null and Unassigned do not arrive here through SetAsVariant or SetValue; SetVariantValue has
// already turned them into Clear.
void TDateTimeField::SetAsVariantValue(const Variant& Value) { WriteDateTime(Value.AsDateTime()); }

void TDateTimeField::GetText(std::string& Text, bool DisplayText) const {
    TDateTime Value = 0;
    if (!ReadDateTime(Value)) {
        Text.clear();
        return;
    }
    Text = DisplayText && !FDisplayFormat.empty() ? FormatDateTime(FDisplayFormat, Value)
                                                  : DefaultText(Value);
}

TDateField::TDateField(TComponent* AOwner) : TDateTimeField(AOwner, ftDate) {}

bool TDateField::ReadDateTime(TDateTime& Value) const {
    std::int32_t Day = 0;
    if (!GetData(&Day))
        return false;
    Value = TimeStampToDateTime(TTimeStamp{0, Day});
    return true;
}

void TDateField::WriteDateTime(TDateTime Value) {
    // The time of day is dropped: 1.75, which is 18:00, reads back as 1.0.
    std::int32_t Day = DateTimeToTimeStamp(Value).Date;
    SetData(&Day);
}

std::string TDateField::DefaultText(TDateTime Value) const { return DateToStr(Value); }

TTimeField::TTimeField(TComponent* AOwner) : TDateTimeField(AOwner, ftTime) {}

bool TTimeField::ReadDateTime(TDateTime& Value) const {
    std::int32_t MSecs = 0;
    if (!GetData(&MSecs))
        return false;
    // DateDelta is the day number of TDateTime zero, so the result is a bare fraction of a day:
    // 43200000 milliseconds give 0.5.
    Value = TimeStampToDateTime(TTimeStamp{MSecs, DateDelta});
    return true;
}

void TTimeField::WriteDateTime(TDateTime Value) {
    std::int32_t MSecs = DateTimeToTimeStamp(Value).Time;
    SetData(&MSecs);
}

std::string TTimeField::DefaultText(TDateTime Value) const { return TimeToStr(Value); }

}  // namespace host
