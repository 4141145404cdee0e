// The field kinds, one per field type a dataset or a parameter can produce, each with its
// native buffer form (what GetFieldData delivers and SetFieldData takes):
//
//   TStringField      ftString    Size + 1 bytes, the text and a terminating zero
//   TSmallintField    ftSmallint  signed 16-bit          TWordField     ftWord     unsigned 16-bit
//   TIntegerField     ftInteger   signed 32-bit          TAutoIncField  ftAutoInc  signed 32-bit
//   TBooleanField     ftBoolean   16-bit, 1 or 0
//   TFloatField       ftFloat     double                 TCurrencyField ftCurrency double
//   TBCDField         ftBCD       Currency (64-bit count of ten-thousandths)
//   TLargeintField    ftLargeint  signed 64-bit
//   TFMTBCDField      ftFMTBcd    TBcd (19 bytes: precision, scale, sign, 128-bit magnitude)
//   TGuidField        ftGuid      as TStringField, Size 36: the canonical text of the GUID
//   TDateField        ftDate      32-bit day of the time stamp (1 January of year 1 = day 1)
//   TTimeField        ftTime      32-bit milliseconds since midnight
//   TDateTimeField    ftDateTime  double: the time stamp's day x 86400000 + milliseconds
//   TBytesField       ftBytes     Size bytes
//   TVarBytesField    ftVarBytes  16-bit length, then Size bytes
//   TBlobField        ftBlob, TMemoField ftMemo, TGraphicField ftGraphic: no buffer; the
//                     value is read and written through the dataset's BLOB stream
#pragma once

#include "host/db/Field.h"
#include "host/sysutils/Bcd.h"

#include <cstdint>
#include <memory>

namespace host {

class TStream;

class TStringField : public TField {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    explicit TStringField(TComponent* AOwner);
    int DataSize() const override { return Size() + 1; }

protected:
    void CheckTypeSize(int Value) const override;
    std::string GetAsString() const override;
    void SetAsStringValue(const std::string& Value) override;
    int GetAsInteger() const override;
    void SetAsIntegerValue(int Value) override;
    double GetAsFloat() const override;
    void SetAsFloatValue(double Value) override;
    Currency GetAsCurrency() const override;
    bool GetAsBoolean() const override;
    void SetAsBooleanValue(bool Value) override;
    TDateTime GetAsDateTime() const override;
    void SetAsDateTimeValue(TDateTime Value) override;
    Variant GetAsVariant() const override;
    void SetAsVariantValue(const Variant& Value) override;
    int DefaultDisplayWidth() const override { return Size(); }

private:
    bool ReadText(std::string& Text) const;
};

// A GUID as 'XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX' (hexadecimal digits in capitals). A value
// written is checked and brought to that form; braces around it are accepted.
class TGuidField : public TStringField {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    explicit TGuidField(TComponent* AOwner);

protected:
    void CheckTypeSize(int Value) const override;
    void SetAsStringValue(const std::string& Value) override;
};

// The canonical form of a GUID's text; false when Text is not a GUID.
bool CanonicalGuid(const std::string& Text, std::string& Canonical);

// Numbers: an optional display format (FormatFloat-style text is left to the kinds).
class TNumericField : public TField {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    explicit TNumericField(TComponent* AOwner);
    const std::string& DisplayFormat() const noexcept { return FDisplayFormat; }
    void SetDisplayFormat(const std::string& Value) { FDisplayFormat = Value; }

private:
    std::string FDisplayFormat;
};

// Signed integers of up to 32 bits; the kinds below only change the width of the buffer
// and the range a value must fall in. MinValue and MaxValue both 0 mean "the type's range".
class TIntegerField : public TNumericField {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    explicit TIntegerField(TComponent* AOwner);
    int DataSize() const override { return 4; }
    int MinValue() const noexcept { return FMinValue; }
    void SetMinValue(int Value) noexcept { FMinValue = Value; }
    int MaxValue() const noexcept { return FMaxValue; }
    void SetMaxValue(int Value) noexcept { FMaxValue = Value; }

protected:
    TIntegerField(TComponent* AOwner, TFieldType Type, std::int64_t MinRange, std::int64_t MaxRange);
    virtual bool ReadValue(std::int64_t& Value) const;
    virtual void WriteValue(std::int64_t Value);
    void CheckRange(std::int64_t Value) const;

    std::string GetAsString() const override;
    void SetAsStringValue(const std::string& Value) override;
    int GetAsInteger() const override;
    void SetAsIntegerValue(int Value) override;
    double GetAsFloat() const override;
    void SetAsFloatValue(double Value) override;
    Currency GetAsCurrency() const override;
    Variant GetAsVariant() const override;
    void SetAsVariantValue(const Variant& Value) override;

private:
    std::int64_t FMinRange;
    std::int64_t FMaxRange;
    int FMinValue = 0;
    int FMaxValue = 0;
};

class TSmallintField : public TIntegerField {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    explicit TSmallintField(TComponent* AOwner);
    int DataSize() const override { return 2; }

protected:
    bool ReadValue(std::int64_t& Value) const override;
    void WriteValue(std::int64_t Value) override;
};

class TWordField : public TIntegerField {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    explicit TWordField(TComponent* AOwner);
    int DataSize() const override { return 2; }

protected:
    bool ReadValue(std::int64_t& Value) const override;
    void WriteValue(std::int64_t Value) override;
};

// Signed 64-bit integers. AsInteger of a value beyond 32 bits is a range error, not a cut.
class TLargeintField : public TIntegerField {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    explicit TLargeintField(TComponent* AOwner);
    int DataSize() const override { return 8; }
    std::int64_t AsLargeInt() const;
    void SetAsLargeInt(std::int64_t Value);

protected:
    bool ReadValue(std::int64_t& Value) const override;
    void WriteValue(std::int64_t Value) override;
    int GetAsInteger() const override;
    Variant GetAsVariant() const override;
    int DefaultDisplayWidth() const override { return 20; }
};

class TAutoIncField : public TIntegerField {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    explicit TAutoIncField(TComponent* AOwner);
};

class TFloatField : public TNumericField {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    explicit TFloatField(TComponent* AOwner);
    int DataSize() const override { return 8; }
    double MinValue() const noexcept { return FMinValue; }
    void SetMinValue(double Value) noexcept { FMinValue = Value; }
    double MaxValue() const noexcept { return FMaxValue; }
    void SetMaxValue(double Value) noexcept { FMaxValue = Value; }
    // Significant digits of the text form.
    int Precision() const noexcept { return FPrecision; }
    void SetPrecision(int Value) noexcept { FPrecision = Value < 2 ? 2 : (Value > 15 ? 15 : Value); }
    // Shown as money (two decimals) rather than as a plain number.
    bool IsCurrency() const noexcept { return FCurrency; }
    void SetCurrency(bool Value) noexcept { FCurrency = Value; }

protected:
    TFloatField(TComponent* AOwner, TFieldType Type);
    void CheckRange(double Value) const;
    std::string GetAsString() const override;
    void SetAsStringValue(const std::string& Value) override;
    int GetAsInteger() const override;
    void SetAsIntegerValue(int Value) override { SetAsFloatValue(Value); }
    double GetAsFloat() const override;
    void SetAsFloatValue(double Value) override;
    Currency GetAsCurrency() const override;
    void SetAsCurrencyValue(Currency Value) override { SetAsFloatValue(Value.ToDouble()); }
    Variant GetAsVariant() const override;
    void SetAsVariantValue(const Variant& Value) override;
    void GetText(std::string& Text, bool DisplayText) const override;

private:
    double FMinValue = 0;
    double FMaxValue = 0;
    int FPrecision = 15;
    bool FCurrency = false;
};

class TCurrencyField : public TFloatField {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    explicit TCurrencyField(TComponent* AOwner);
};

// Exact decimals held as Currency; Size is the number of decimals (0 to 4).
class TBCDField : public TNumericField {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    explicit TBCDField(TComponent* AOwner);
    int DataSize() const override { return 8; }
    int Precision() const noexcept { return FPrecision; }
    void SetPrecision(int Value) noexcept { FPrecision = Value; }

protected:
    void CheckTypeSize(int Value) const override;
    std::string GetAsString() const override;
    void SetAsStringValue(const std::string& Value) override;
    int GetAsInteger() const override;
    void SetAsIntegerValue(int Value) override { SetAsCurrencyValue(Currency(Value)); }
    double GetAsFloat() const override { return GetAsCurrency().ToDouble(); }
    void SetAsFloatValue(double Value) override { SetAsCurrencyValue(Currency::FromDouble(Value)); }
    Currency GetAsCurrency() const override;
    void SetAsCurrencyValue(Currency Value) override;
    Variant GetAsVariant() const override;
    void SetAsVariantValue(const Variant& Value) override;

private:
    int FPrecision = 0;
};

// Exact decimals of up to 38 digits: Size is the scale, Precision the number of digits
// (0 means 38). Every write is rounded to the scale and refused with the range error when
// its whole part does not fit. AsString and AsBcd are exact, AsCurrency rounds to four
// decimals, AsFloat is the nearest double; Value is the exact text as a string variant.
class TFMTBCDField : public TNumericField {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    explicit TFMTBCDField(TComponent* AOwner);
    int DataSize() const override { return static_cast<int>(sizeof(TBcd)); }
    int Precision() const noexcept { return FPrecision; }
    void SetPrecision(int Value) noexcept { FPrecision = Value; }
    TBcd AsBcd() const;
    void SetAsBcd(const TBcd& Value);

protected:
    void CheckTypeSize(int Value) const override;
    std::string GetAsString() const override;
    void SetAsStringValue(const std::string& Value) override;
    int GetAsInteger() const override;
    void SetAsIntegerValue(int Value) override;
    double GetAsFloat() const override;
    void SetAsFloatValue(double Value) override;
    Currency GetAsCurrency() const override;
    void SetAsCurrencyValue(Currency Value) override;
    Variant GetAsVariant() const override;
    void SetAsVariantValue(const Variant& Value) override;
    int DefaultDisplayWidth() const override { return EffectivePrecision() + 2; }

private:
    int EffectivePrecision() const noexcept;
    void Store(TBcdResult Result, const TBcd& Value, const std::string& Shown);
    int FPrecision = 0;
};

class TBooleanField : public TField {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    explicit TBooleanField(TComponent* AOwner);
    int DataSize() const override { return 2; }
    // "TrueText;FalseText", the texts AsString gives and accepts.
    const std::string& DisplayValues() const noexcept { return FDisplayValues; }
    void SetDisplayValues(const std::string& Value);

protected:
    std::string GetAsString() const override;
    void SetAsStringValue(const std::string& Value) override;
    int GetAsInteger() const override { return GetAsBoolean() ? 1 : 0; }
    void SetAsIntegerValue(int Value) override { SetAsBooleanValue(Value != 0); }
    bool GetAsBoolean() const override;
    void SetAsBooleanValue(bool Value) override;
    Variant GetAsVariant() const override;
    void SetAsVariantValue(const Variant& Value) override;
    int DefaultDisplayWidth() const override { return 5; }

private:
    std::string FDisplayValues;
    std::string FTrueText;
    std::string FFalseText;
};

// Dates and times; the kinds differ in their native form. DisplayFormat is a FormatDateTime
// format; empty gives the fixed yyyy-mm-dd / hh:nn:ss forms.
class TDateTimeField : public TField {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    explicit TDateTimeField(TComponent* AOwner);
    int DataSize() const override { return 8; }
    const std::string& DisplayFormat() const noexcept { return FDisplayFormat; }
    void SetDisplayFormat(const std::string& Value) { FDisplayFormat = Value; }

protected:
    TDateTimeField(TComponent* AOwner, TFieldType Type);
    virtual bool ReadDateTime(TDateTime& Value) const;
    virtual void WriteDateTime(TDateTime Value);
    virtual std::string DefaultText(TDateTime Value) const;

    std::string GetAsString() const override;
    void SetAsStringValue(const std::string& Value) override;
    double GetAsFloat() const override { return GetAsDateTime(); }
    void SetAsFloatValue(double Value) override { SetAsDateTimeValue(Value); }
    TDateTime GetAsDateTime() const override;
    void SetAsDateTimeValue(TDateTime Value) override;
    Variant GetAsVariant() const override;
    void SetAsVariantValue(const Variant& Value) override;
    void GetText(std::string& Text, bool DisplayText) const override;
    int DefaultDisplayWidth() const override { return 19; }

private:
    std::string FDisplayFormat;
};

class TDateField : public TDateTimeField {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    explicit TDateField(TComponent* AOwner);
    int DataSize() const override { return 4; }

protected:
    bool ReadDateTime(TDateTime& Value) const override;
    void WriteDateTime(TDateTime Value) override;
    std::string DefaultText(TDateTime Value) const override;
    int DefaultDisplayWidth() const override { return 10; }
};

class TTimeField : public TDateTimeField {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    explicit TTimeField(TComponent* AOwner);
    int DataSize() const override { return 4; }

protected:
    bool ReadDateTime(TDateTime& Value) const override;
    void WriteDateTime(TDateTime Value) override;
    std::string DefaultText(TDateTime Value) const override;
    int DefaultDisplayWidth() const override { return 8; }
};

// Raw bytes; AsString and Value carry them as a byte string.
class TBinaryField : public TField {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    explicit TBinaryField(TComponent* AOwner);

protected:
    void CheckTypeSize(int Value) const override;
    virtual bool ReadBytes(std::string& Bytes) const = 0;
    virtual void WriteBytes(const std::string& Bytes) = 0;
    std::string GetAsString() const override;
    void SetAsStringValue(const std::string& Value) override;
    Variant GetAsVariant() const override;
    void SetAsVariantValue(const Variant& Value) override;
    void GetText(std::string& Text, bool DisplayText) const override;
};

// Fixed length: a shorter value is padded with zero bytes, a longer one cut.
class TBytesField : public TBinaryField {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    explicit TBytesField(TComponent* AOwner);
    int DataSize() const override { return Size(); }

protected:
    bool ReadBytes(std::string& Bytes) const override;
    void WriteBytes(const std::string& Bytes) override;
};

class TVarBytesField : public TBinaryField {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    explicit TVarBytesField(TComponent* AOwner);
    int DataSize() const override { return Size() + 2; }

protected:
    bool ReadBytes(std::string& Bytes) const override;
    void WriteBytes(const std::string& Bytes) override;
};

// A value of any length that lives outside the record buffer. Every access opens the
// dataset's BLOB stream for this field; Modified says whether a stream changed the value
// during the current edit.
class TBlobField : public TField {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    explicit TBlobField(TComponent* AOwner);
    bool IsBlob() const override { return true; }
    // The value's length in bytes (0 when null).
    int BlobSize() const;
    bool Modified() const noexcept { return FModified; }
    void SetModified(bool Value) noexcept { FModified = Value; }
    TFieldType BlobType() const noexcept { return DataType(); }
    void SetBlobType(TFieldType Value);
    // The value replaced by the whole of Stream, or written to Stream.
    void LoadFromStream(TStream& Stream);
    void SaveToStream(TStream& Stream) const;
    // The value replaced by the file's bytes, or written to the file (created or emptied).
    void LoadFromFile(const std::string& FileName);
    void SaveToFile(const std::string& FileName) const;
    void FreeBuffers() override { FModified = false; }

protected:
    TBlobField(TComponent* AOwner, TFieldType Type);
    void CheckTypeSize(int Value) const override;
    std::string GetAsString() const override;
    void SetAsStringValue(const std::string& Value) override;
    Variant GetAsVariant() const override;
    void SetAsVariantValue(const Variant& Value) override;
    void GetText(std::string& Text, bool DisplayText) const override;
    // The placeholder a grid shows instead of the value: "(BLOB)", "(blob)" when null.
    virtual std::string Placeholder() const { return "BLOB"; }

private:
    std::unique_ptr<TStream> OpenStream(TBlobStreamMode Mode) const;
    bool FModified = false;
};

class TMemoField : public TBlobField {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    explicit TMemoField(TComponent* AOwner);

protected:
    std::string Placeholder() const override { return "MEMO"; }
};

class TGraphicField : public TBlobField {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    explicit TGraphicField(TComponent* AOwner);

protected:
    std::string Placeholder() const override { return "GRAPHIC"; }
};

// The field class a definition of that type creates; null for types without one.
using TFieldFactory = TField* (*)(TComponent* AOwner);
TFieldFactory DefaultFieldClass(TFieldType Type) noexcept;

// Registers the field kinds and TDataSource, so that stored forms can create them by name.
void RegisterDBClasses();

}  // namespace host
