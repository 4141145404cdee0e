// Field definitions and the fields made from them.
#include "host/db/FieldDefs.h"

#include "host/db/DBConsts.h"
#include "host/db/DBError.h"
#include "host/db/DataSet.h"
#include "host/db/FieldKinds.h"
#include "host/sysutils/Strings.h"

#include <memory>

namespace host {

// Stores FieldNo as given, since the numbering of 0 happens in TFieldDefs::Add. Precision starts
// at 0 until SetPrecision is called.
TFieldDef::TFieldDef(TFieldDefs* AOwner, std::string Name, TFieldType DataType, int Size,
                     bool Required, int FieldNo)
    : FOwner(AOwner), FName(std::move(Name)), FDataType(DataType), FSize(Size),
      FRequired(Required), FFieldNo(FieldNo) {}

namespace {

// Kinds whose Size the definition carries; the others have a size of their own.
bool TakesSize(TFieldType Type) {
    return Type == ftString || Type == ftBytes || Type == ftVarBytes || Type == ftBCD ||
           Type == ftFMTBcd || IsBlobFieldType(Type);
}

}  // namespace

TField* TFieldDef::CreateField(TComponent* AOwner) const {
    TDataSet* DataSet = FOwner ? FOwner->DataSet() : nullptr;
    TFieldFactory Factory = DefaultFieldClass(FDataType);
    // Types such as ftCursor have no factory and stop here, before any field exists.
    if (!Factory)
        DatabaseErrorFmt(SUnknownFieldType, {FName}, DataSet);
    // Held until the dataset has it, so that a refused name or size frees it again.
    std::unique_ptr<TField> Field(Factory(AOwner));
    if (TakesSize(FDataType))
        Field->SetSize(FSize);
    Field->SetFieldName(FName);
    Field->SetRequired(FRequired);
    Field->SetFieldType(FDataType);
    // TBCDField and TFMTBCDField share no base that has SetPrecision, so each is tested for
    // separately.
    if (auto* BCD = dynamic_cast<TBCDField*>(Field.get()))
        BCD->SetPrecision(FPrecision);
    if (auto* Decimal = dynamic_cast<TFMTBCDField*>(Field.get()))
        Decimal->SetPrecision(FPrecision);
    // Comes last, so the dataset receives a field that is already sized, named and typed.
    if (DataSet)
        Field->SetDataSet(DataSet);
    return Field.release();
}

TFieldDef& TFieldDefs::Items(int Index) const {
    // A negative index must be caught before the cast, which would turn it into a huge unsigned
    // position.
    if (Index < 0 || Index >= Count())
        throw EListError("List index out of bounds (%d)", {Index});
    return *FItems[static_cast<std::size_t>(Index)];
}

TFieldDef& TFieldDefs::Add(std::string Name, TFieldType DataType, int Size, bool Required,
                           int FieldNo) {
    // Counted before the new definition is stored: with two present, the third gets 3.
    if (FieldNo == 0)
        FieldNo = Count() + 1;
    // Each definition has its own allocation, so the returned reference survives growth of the
    // vector and ends with Clear.
    FItems.push_back(std::make_unique<TFieldDef>(this, std::move(Name), DataType, Size, Required, FieldNo));
    return *FItems.back();
}

// Leaves FUpdated alone: after a completed Update, the list is read again only once
// SetUpdated(false) is called.
void TFieldDefs::Clear() { FItems.clear(); }

// A linear search; Add accepts duplicate names, and the first match wins.
int TFieldDefs::IndexOf(std::string_view Name) const {
    std::string Wanted(Name);
    for (std::size_t I = 0; I < FItems.size(); ++I)
        if (AnsiSameText(FItems[I]->Name(), Wanted))
            return static_cast<int>(I);
    return -1;
}

TFieldDef& TFieldDefs::Find(std::string_view Name) const {
    int I = IndexOf(Name);
    if (I < 0)
        DatabaseErrorFmt(SFieldNotFound, {std::string(Name)}, FDataSet);
    return *FItems[static_cast<std::size_t>(I)];
}

void TFieldDefs::Update() {
    if (FUpdated || !FDataSet)
        return;
    FDataSet->InitFieldDefs();
    // Set only after InitFieldDefs returns, so an exception there lets the next Update try again.
    FUpdated = true;
}

}  // namespace host
