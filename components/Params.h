// Parameters of SQL statements: TParam, one named, typed value with its direction, null and
// bound flags, and TParams, the owning, ordered, name-addressed list of them that a query
// keeps in step with its SQL text.
//
// A parameter converts its value to and from typed accessors (what literal substitution
// reads), has a fixed binary form per data type (what a prepared statement passes to the
// server and what the stored form "Data" holds), and copies values from other parameters,
// from dataset fields and from string lists. Entries of a list may share a name; positional
// access resolves through the name, so all of them act as the first.
#pragma once

#include "host/classes/Persistent.h"
#include "host/db/DBTypes.h"
#include "host/sysutils/Bcd.h"
#include "host/variants/Variant.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {
class TField;
class TFiler;
class TStream;
}  // namespace host

namespace rowfeed {

using host::TFieldType;
using enum host::TFieldType;

enum TParamType : std::uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParams;

class TParam : public host::TPersistent {
public:
    // Appended to AParamList when one is given; the list then owns the parameter.
    explicit TParam(TParams* AParamList = nullptr, TParamType AParamType = ptUnknown);
    ~TParam() override;
    TParam(const TParam&) = delete;
    TParam& operator=(const TParam&) = delete;

    static const host::TClassInfo& StaticClassInfo();
    const host::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    void Assign(const host::TPersistent* Source) override;
    void AssignParam(const TParam* Param);
    void AssignField(const host::TField* Field);
    void AssignFieldValue(const host::TField* Field, const host::Variant& Value);
    void Clear();
    bool IsEqual(const TParam& Value) const;

    // Binary form. GetData writes GetDataSize bytes, one more (a zero) for ftString and
    // ftMemo. The sized SetData reads no further than Size and refuses a shorter form.
    std::size_t GetDataSize() const;
    void GetData(void* Buffer) const;
    void SetData(const void* Buffer);
    void SetData(const void* Buffer, std::size_t Size);
    void SetBlobData(const void* Buffer, std::size_t Size);
    std::size_t RecBufDataSize() const;
    void RecBufGetData(void* Buffer) const;

    void LoadFromFile(const std::string& FileName, TFieldType BlobType);
    void LoadFromStream(host::TStream& Stream, TFieldType BlobType);

    void SetText(const std::string& Value);

    bool GetAsBoolean() const;
    double GetAsFloat() const;
    host::Currency GetAsBCD() const;
    int GetAsInteger() const;
    std::int64_t GetAsLargeInt() const;
    // The exact value of an ftFMTBcd parameter (any parameter whose value is a number).
    host::TBcd GetAsFMTBCD() const;
    std::string GetAsString() const;
    std::string GetAsMemo() const;
    host::TDateTime GetAsDateTime() const;
    const host::Variant& GetAsVariant() const { return FData; }

    void SetAsBoolean(bool Value);
    void SetAsFloat(double Value);
    void SetAsCurrency(double Value);
    void SetAsBCD(host::Currency Value);
    void SetAsInteger(int Value);
    void SetAsLargeInt(std::int64_t Value);
    // An exact decimal; the text form raises EConvertError for anything but a number.
    void SetAsFMTBCD(const host::TBcd& Value);
    void SetAsFMTBCD(const std::string& Value);
    // A GUID, with or without braces; raises EConvertError for anything else.
    void SetAsGuid(const std::string& Value);
    void SetAsWord(int Value);
    void SetAsSmallInt(int Value);
    void SetAsString(const std::string& Value);
    void SetAsDate(host::TDateTime Value);
    void SetAsTime(host::TDateTime Value);
    void SetAsDateTime(host::TDateTime Value);
    void SetAsMemo(const std::string& Value);
    void SetAsBlob(const std::string& Value);
    void SetAsVariant(const host::Variant& Value);

    TParams* ParamList() const { return FParamList; }
    const std::string& Name() const { return FName; }
    void SetName(std::string Value) { FName = std::move(Value); }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType Value);
    bool IsNull() const { return FNull; }
    bool Bound() const { return FBound; }
    void SetBound(bool Value) { FBound = Value; }
    TParamType ParamType() const { return FParamType; }
    void SetParamType(TParamType Value) { FParamType = Value; }

protected:
    void AssignTo(host::TPersistent& Dest) const override;

private:
    friend class TParams;

    // Bound, not null: what every typed setter starts with.
    void MarkGiven();
    // The value and the type a typed setter gives, the parameter marked given.
    void Store(TFieldType Type, host::Variant Value);
    void TakeFieldType(const host::TField& Field);
    [[noreturn]] void RaiseUndefinedType() const;
    [[noreturn]] void RaiseUnsupportedType() const;
    std::string BinaryText() const;

    TParams* FParamList = nullptr;
    host::Variant FData = 0;
    std::string FName;
    TFieldType FDataType = ftUnknown;
    bool FNull = false;
    bool FBound = false;
    TParamType FParamType = ptUnknown;
};

class TParams : public host::TPersistent {
public:
    TParams() = default;
    ~TParams() override;
    TParams(const TParams&) = delete;
    TParams& operator=(const TParams&) = delete;

    static const host::TClassInfo& StaticClassInfo();
    const host::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    void Assign(const host::TPersistent* Source) override;
    void AssignValues(const TParams& Value);
    // Appends Value and owns it from then on; a parameter of another list (or of this one)
    // is taken out of that list first.
    void AddParam(TParam* Value);
    void RemoveParam(TParam* Value);
    TParam* CreateParam(TFieldType FldType, const std::string& ParamName, TParamType ParamType);
    int Count() const { return static_cast<int>(FItems.size()); }
    void Clear();
    bool IsEqual(const TParams& Value) const;

    // The first entry bearing the name of the entry at Index; EListError outside the list.
    TParam& GetParam(int Index);
    const TParam& GetParam(int Index) const;
    TParam& operator[](int Index) { return GetParam(Index); }
    const TParam& operator[](int Index) const { return GetParam(Index); }

    // Names compare without regard to case; ParamByName raises SParamNotFound, FindParam
    // gives null.
    TParam& ParamByName(std::string_view Value);
    const TParam& ParamByName(std::string_view Value) const;
    TParam* FindParam(std::string_view Value) const;

    // ParamNames is a ";"-separated list of names.
    void GetParamList(std::vector<TParam*>& List, const std::string& ParamNames) const;
    host::Variant GetParamValue(const std::string& ParamName) const;
    void SetParamValue(const std::string& ParamName, const host::Variant& Value);

    // The stored form "Data". The writer writes version 1; the reader takes versions 0 to 2
    // and, when it refuses the data, leaves the collection as it was.
    void WriteBinaryData(host::TStream& Stream) const;
    void ReadBinaryData(host::TStream& Stream);

protected:
    void AssignTo(host::TPersistent& Dest) const override;
    void DefineProperties(host::TFiler& Filer) override;

private:
    // Replaces the entries by those of Other, which is left empty.
    void TakeEntries(TParams& Other);

    std::vector<TParam*> FItems;    // owned: each entry deletes itself out of the list
};

}  // namespace rowfeed
