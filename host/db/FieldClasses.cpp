// Which field class each field type gets, and the types' names.
#include "host/db/FieldKinds.h"

#include "host/sysutils/Format.h"

namespace host {

namespace {

// Each instantiation is a plain function matching TFieldFactory, so its address can be returned; a
// constructor has no address to take.
template <class T>
TField* Make(TComponent* AOwner) {
    return new T(AOwner);   // owned by AOwner, or by the caller when AOwner is null
}

}  // namespace

TFieldFactory DefaultFieldClass(TFieldType Type) noexcept {
    switch (Type) {
    case ftString: return &Make<TStringField>;
    case ftSmallint: return &Make<TSmallintField>;
    case ftInteger: return &Make<TIntegerField>;
    case ftWord: return &Make<TWordField>;
    case ftBoolean: return &Make<TBooleanField>;
    case ftFloat: return &Make<TFloatField>;
    case ftCurrency: return &Make<TCurrencyField>;
    case ftBCD: return &Make<TBCDField>;
    case ftDate: return &Make<TDateField>;
    case ftTime: return &Make<TTimeField>;
    case ftDateTime: return &Make<TDateTimeField>;
    case ftBytes: return &Make<TBytesField>;
    case ftVarBytes: return &Make<TVarBytesField>;
    case ftAutoInc: return &Make<TAutoIncField>;
    case ftBlob: return &Make<TBlobField>;
    case ftMemo: return &Make<TMemoField>;
    case ftGraphic: return &Make<TGraphicField>;
    // TMemoField serves two types and TBlobField four, so the class alone doesn't tell which was
    // asked for; TFieldDef::CreateField passes the type on through SetFieldType.
    case ftFmtMemo: return &Make<TMemoField>;
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary: return &Make<TBlobField>;
    case ftLargeint: return &Make<TLargeintField>;
    case ftGuid: return &Make<TGuidField>;
    case ftFMTBcd: return &Make<TFMTBCDField>;
    case ftUnknown:
    case ftCursor: return nullptr;
    }
    // Reached only by a value that no case lists.
    return nullptr;
}

std::string FieldTypeName(TFieldType Type) {
    // Indexed by the enum's value, so the order must follow TFieldType from ftUnknown to ftCursor,
    // without gaps.
    static const char* const Names[] = {
        "Unknown", "String", "Smallint", "Integer", "Word", "Boolean", "Float", "Currency",
        "BCD", "Date", "Time", "DateTime", "Bytes", "VarBytes", "AutoInc", "Blob", "Memo",
        "Graphic", "FmtMemo", "ParadoxOle", "DBaseOle", "TypedBinary", "Cursor"};
    if (Type <= ftCursor)
        return Names[Type];
    switch (Type) {
    case ftLargeint: return "Largeint";
    case ftGuid: return "Guid";
    case ftFMTBcd: return "FMTBcd";
    default: break;
    }
    // A type without a name shows its number: 99 would give "Type99".
    return Format("Type%d", {static_cast<int>(Type)});
}

// A range test, so it relies on the blob types standing together in TFieldType. A type inserted
// between ftBlob and ftTypedBinary would count as a blob here and in TakesSize.
bool IsBlobFieldType(TFieldType Type) noexcept {
    return Type >= ftBlob && Type <= ftTypedBinary;
}

}  // namespace host
