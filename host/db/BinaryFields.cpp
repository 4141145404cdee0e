// Byte fields kept in the record (fixed and variable length) and BLOB fields reached
// through the dataset's BLOB stream.
#include "host/db/FieldKinds.h"

#include "host/classes/Stream.h"
#include "host/db/DBConsts.h"
#include "host/db/DBError.h"
#include "host/db/DataSet.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace host {

// Implements fields whose value is raw bytes. Fixed and variable length fields live in the record
// buffer: TBinaryField converts to strings, variants and display text through the virtual pair
// ReadBytes and WriteBytes, which TBytesField and TVarBytesField supply for their own layouts.
// BLOB fields keep no bytes here; each read or write opens a fresh stream from the data set
// through OpenStream and releases it on return. The field must therefore belong to a data set
// before its contents are used.
TBinaryField::TBinaryField(TComponent* AOwner) : TField(AOwner) {}

void TBinaryField::CheckTypeSize(int Value) const {
    if (Value < 0 || Value > 0xFFFF)
        DatabaseError(SInvalidFieldSize, this);
}

std::string TBinaryField::GetAsString() const {
    std::string Bytes;
    ReadBytes(Bytes);
    return Bytes;
}

void TBinaryField::SetAsStringValue(const std::string& Value) { WriteBytes(Value); }

Variant TBinaryField::GetAsVariant() const {
    std::string Bytes;
    // ReadBytes returns false for a null field, which keeps null apart from an empty value;
    // GetAsString returns an empty string for both.
    if (!ReadBytes(Bytes))
        return Null();
    return Variant(std::move(Bytes));
}

void TBinaryField::SetAsVariantValue(const Variant& Value) { WriteBytes(Value.AsString()); }

void TBinaryField::GetText(std::string& Text, bool DisplayText) const {
    if (DisplayText)
        Text = IsNull() ? "(bytes)" : "(BYTES)";
    else
        Text = GetAsString();
}

TBytesField::TBytesField(TComponent* AOwner) : TBinaryField(AOwner) {
    SetFieldType(ftBytes);
    SetSize(16);
}

bool TBytesField::ReadBytes(std::string& Bytes) const {
    // The buffer needs its full length first, because GetData writes straight into it.
    Bytes.assign(static_cast<std::size_t>(Size()), '\0');
    if (!GetData(Bytes.data())) {
        Bytes.clear();
        return false;
    }
    return true;
}

// Values are fitted to exactly Size() bytes. With a size of 16, a 3-byte value is followed by 13
// zero bytes, which later reads return too, and a 20-byte value keeps its first 16.
void TBytesField::WriteBytes(const std::string& Bytes) {
    std::string Buffer(static_cast<std::size_t>(Size()), '\0');
    std::memcpy(Buffer.data(), Bytes.data(), std::min(Bytes.size(), Buffer.size()));
    SetData(Buffer.data());
}

TVarBytesField::TVarBytesField(TComponent* AOwner) : TBinaryField(AOwner) {
    SetFieldType(ftVarBytes);
    SetSize(16);
}

// The record holds a 16-bit length in native byte order, then the data. The length is capped at
// Size(), so a larger stored count cannot stretch the result past the declared size.
bool TVarBytesField::ReadBytes(std::string& Bytes) const {
    std::string Buffer(static_cast<std::size_t>(DataSize()), '\0');
    if (!GetData(Buffer.data())) {
        Bytes.clear();
        return false;
    }
    std::uint16_t Length = 0;
    std::memcpy(&Length, Buffer.data(), sizeof Length);
    Bytes.assign(Buffer, 2, std::min<std::size_t>(Length, static_cast<std::size_t>(Size())));
    return true;
}

void TVarBytesField::WriteBytes(const std::string& Bytes) {
    std::string Buffer(static_cast<std::size_t>(DataSize()), '\0');
    // Longer values are cut to Size(): at 16, a 20-byte value stores length 16. CheckTypeSize
    // limits sizes to 0xFFFF, so the length fits its 16 bits.
    auto Length = static_cast<std::uint16_t>(std::min<std::size_t>(Bytes.size(), static_cast<std::size_t>(Size())));
    std::memcpy(Buffer.data(), &Length, sizeof Length);
    std::memcpy(Buffer.data() + 2, Bytes.data(), Length);
    SetData(Buffer.data());
}

// --- BLOB fields -------------------------------------------------------------------------

TBlobField::TBlobField(TComponent* AOwner) : TBlobField(AOwner, ftBlob) {}

TBlobField::TBlobField(TComponent* AOwner, TFieldType Type) : TField(AOwner) { SetFieldType(Type); }

void TBlobField::CheckTypeSize(int Value) const {
    if (Value < 0)
        DatabaseError(SInvalidFieldSize, this);
}

// The type is checked before it changes, so a refused value leaves the field as it was.
void TBlobField::SetBlobType(TFieldType Value) {
    if (!IsBlobFieldType(Value))
        DatabaseErrorFmt(SNotBlobField, {DisplayName()}, this);
    SetFieldType(Value);
}

// Never returns null: a missing data set or a data set that supplies no stream raises instead. The
// caller owns the stream. The const_cast is needed because CreateBlobStream takes a non-const
// field even for reading.
std::unique_ptr<TStream> TBlobField::OpenStream(TBlobStreamMode Mode) const {
    if (!DataSet())
        DatabaseErrorFmt(SDataSetMissing, {DisplayName()}, this);
    auto Stream = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), Mode);
    if (!Stream)
        DatabaseErrorFmt(SNoBlobStream, {DataSet()->Name()}, DataSet());
    return Stream;
}

int TBlobField::BlobSize() const {
    auto Stream = OpenStream(bmRead);
    return static_cast<int>(Stream->Size());
}

std::string TBlobField::GetAsString() const {
    auto Stream = OpenStream(bmRead);
    std::string Value(static_cast<std::size_t>(Stream->Size()), '\0');
    Stream->SetPosition(0);
    if (!Value.empty())
        Stream->ReadBuffer(Value.data(), static_cast<std::int64_t>(Value.size()));
    return Value;
}

void TBlobField::SetAsStringValue(const std::string& Value) {
    // Opened even for an empty value; only the write itself is skipped.
    auto Stream = OpenStream(bmWrite);
    if (!Value.empty())
        Stream->WriteBuffer(Value.data(), static_cast<std::int64_t>(Value.size()));
}

void TBlobField::LoadFromStream(TStream& Source) {
    auto Stream = OpenStream(bmWrite);
    // The whole source is copied whatever its position was, so the caller's position is lost.
    Source.SetPosition(0);
    std::int64_t Size = Source.Size();
    if (Size > 0)
        Stream->CopyFrom(Source, Size);
}

// Copies the BLOB from its start; Target is neither rewound nor emptied here.
void TBlobField::SaveToStream(TStream& Target) const {
    auto Stream = OpenStream(bmRead);
    Stream->SetPosition(0);
    std::int64_t Size = Stream->Size();
    if (Size > 0)
        Target.CopyFrom(*Stream, Size);
}

void TBlobField::LoadFromFile(const std::string& FileName) {
    TFileStream File(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(File);
}

void TBlobField::SaveToFile(const std::string& FileName) const {
    TFileStream File(FileName, fmCreate);
    SaveToStream(File);
}

Variant TBlobField::GetAsVariant() const {
    // Tested first so that a null BLOB gives Null rather than an empty string, and no stream is
    // opened for it.
    if (IsNull())
        return Null();
    return Variant(GetAsString());
}

void TBlobField::SetAsVariantValue(const Variant& Value) { SetAsStringValue(Value.AsString()); }

void TBlobField::GetText(std::string& Text, bool DisplayText) const {
    if (!DisplayText) {
        Text = GetAsString();
        return;
    }
    std::string Name = Placeholder();
    if (IsNull())
        for (char& C : Name)
            C = static_cast<char>(C - 'A' + 'a');
    Text = "(" + Name + ")";
}

TMemoField::TMemoField(TComponent* AOwner) : TBlobField(AOwner, ftMemo) {}

TGraphicField::TGraphicField(TComponent* AOwner) : TBlobField(AOwner, ftGraphic) {}

}  // namespace host
