// TField's shared behaviour: binding to the dataset, the native buffer protocol, validation,
// the state-dependent old and new values, and lookup. The kinds' conversions are in the
// FieldKinds sources.
#include "host/db/Field.h"

#include "host/db/DBConsts.h"
#include "host/db/DBError.h"
#include "host/db/DataSet.h"
#include "host/sysutils/Strings.h"

#include <algorithm>
#include <cstring>

namespace host {

// Implements a column whose value lives in its dataset, and the ordered list that finds, moves and
// destroys columns. The typed accessors reach virtual conversions, which the kinds build on
// GetData and SetData; these pass the native buffer to and from the dataset. Changing a field's
// dataset, name, kind, size or lookup dataset needs the dataset closed, while changes of label,
// width, visibility or position are allowed on an open one and announced as deLayoutChange. A
// field's FDataSet and that dataset's FFields describe the same bond and have to change together.
TField::TField(TComponent* AOwner) : TComponent(AOwner) { FValidChars.set(); }

TField::~TField() {
    // Keeps the dataset's list from holding a dangling pointer. TFields::Clear sets FDataSet to
    // null beforehand, so this step is skipped there.
    if (FDataSet)
        FDataSet->FFields.Remove(this);
}

void TField::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FLookupDataSet)
        FLookupDataSet = nullptr;
}

void TField::CheckInactive() const {
    if (FDataSet)
        FDataSet->CheckInactive();
}

void TField::SetDataSet(TDataSet* Value) {
    if (Value == FDataSet)
        return;
    if (FDataSet)
        FDataSet->CheckInactive();
    if (Value) {
        Value->CheckInactive();
        // All checks come before the first change, so a refused move leaves the field where it
        // was. A field without a name yet skips the duplicate test.
        if (!FFieldName.empty() && Value->FindField(FFieldName))
            DatabaseErrorFmt(SDuplicateFieldName, {FFieldName}, Value);
    }
    if (FDataSet)
        FDataSet->FFields.Remove(this);
    FDataSet = Value;
    if (Value)
        Value->FFields.Add(this);
}

void TField::SetFieldName(const std::string& Value) {
    if (Value == FFieldName)
        return;
    CheckInactive();
    if (FDataSet) {
        TField* Other = FDataSet->FindField(Value);
        // Finding this same field is allowed: the search ignores case, so renaming "Id" to "ID"
        // would otherwise collide with itself.
        if (Other && Other != this)
            DatabaseErrorFmt(SDuplicateFieldName, {Value}, FDataSet);
    }
    FFieldName = Value;
}

void TField::SetDisplayLabel(const std::string& Value) {
    FDisplayLabel = Value;
    if (FDataSet && FDataSet->Active())
        FDataSet->DataEvent(deLayoutChange);
}

const std::string& TField::DisplayName() const noexcept {
    return FDisplayLabel.empty() ? FFieldName : FDisplayLabel;
}

void TField::SetFieldKind(TFieldKind Value) {
    if (Value == FFieldKind)
        return;
    CheckInactive();
    FFieldKind = Value;
}

int TField::Index() const { return FDataSet ? FDataSet->FFields.IndexOf(this) : -1; }

void TField::SetIndex(int Value) {
    if (!FDataSet)
        return;
    int Last = FDataSet->FieldCount() - 1;
    // Positions outside the list are pulled to its ends: with three fields, 10 becomes 2 and -5
    // becomes 0.
    FDataSet->FFields.Move(Index(), std::clamp(Value, 0, Last));
    if (FDataSet->Active())
        FDataSet->DataEvent(deLayoutChange);
}

void TField::SetSize(int Value) {
    CheckInactive();
    CheckTypeSize(Value);
    FSize = Value;
}

void TField::CheckTypeSize(int Value) const {
    // The base rule is for kinds without a size; a kind that has one overrides this, as
    // TFMTBCDField does.
    if (Value != 0)
        DatabaseError(SInvalidFieldSize, this);
}

void TField::SetVisible(bool Value) {
    if (Value == FVisible)
        return;
    FVisible = Value;
    if (FDataSet && FDataSet->Active())
        FDataSet->DataEvent(deLayoutChange);
}

// A width of zero or less means none was set, and the kind's default applies.
int TField::DisplayWidth() const { return FDisplayWidth > 0 ? FDisplayWidth : DefaultDisplayWidth(); }

void TField::SetDisplayWidth(int Value) {
    FDisplayWidth = Value;
    if (FDataSet && FDataSet->Active())
        FDataSet->DataEvent(deLayoutChange);
}

void TField::SetValidChars(std::string_view Chars) {
    FValidChars.reset();
    for (char C : Chars)
        FValidChars.set(static_cast<unsigned char>(C));
}

bool TField::CanModify() const {
    return !FReadOnly && FFieldKind != fkLookup && FDataSet && FDataSet->CanModify();
}

void TField::SetLookupDataSet(TDataSet* Value) {
    if (Value == FLookupDataSet)
        return;
    if (Value && Value == FDataSet)
        DatabaseError(SCircularDataLink, this);
    CheckInactive();
    // The free notification follows the pointer: it is what lets Notification clear FLookupDataSet
    // when that dataset is destroyed.
    if (FLookupDataSet)
        FLookupDataSet->RemoveFreeNotification(this);
    FLookupDataSet = Value;
    if (Value)
        Value->FreeNotification(this);
}

// --- Values ------------------------------------------------------------------------------

bool TField::GetData(void* Buffer) const {
    if (!FDataSet)
        DatabaseErrorFmt(SDataSetMissing, {DisplayName()}, this);
    // The proposed value is not in the record yet, so it comes from Validate's buffer. A null
    // FValueBuffer means NULL is being proposed, and the field then reads as having no value.
    if (FValidating) {
        if (!FValueBuffer)
            return false;
        if (Buffer && DataSize() > 0)
            std::memcpy(Buffer, FValueBuffer, static_cast<std::size_t>(DataSize()));
        return true;
    }
    return FDataSet->GetFieldData(const_cast<TField*>(this), Buffer);
}

void TField::SetData(const void* Buffer) {
    if (!FDataSet)
        DatabaseErrorFmt(SDataSetMissing, {DisplayName()}, this);
    FDataSet->SetFieldData(this, Buffer);
}

void TField::Validate(const void* Buffer) {
    if (!OnValidate)
        return;
    // While the handler runs, reading this field gives the proposed value.
    struct TValidating {
        // The destructor ends validating mode even when OnValidate throws to reject the value.
        // Otherwise later reads would keep using a buffer that belongs to the finished call.
        TField& F;
        TValidating(TField& Field, const void* Buffer) : F(Field) {
            F.FValueBuffer = Buffer;
            F.FValidating = true;
        }
        ~TValidating() {
            F.FValidating = false;
            F.FValueBuffer = nullptr;
        }
    } Scope(*this, Buffer);
    OnValidate(*this);
}

void TField::Change() {
    if (OnChange)
        OnChange(*this);
}

void TField::FocusControl() {
    if (!FDataSet || !FDataSet->Active())
        return;
    TField* Field = this;
    // Info carries the address of the local pointer, not the field itself, so a receiver has to
    // dereference once more and must not keep the address after DataEvent returns.
    FDataSet->DataEvent(deFocusControl, reinterpret_cast<std::intptr_t>(&Field));
}

bool TField::IsNull() const { return !GetData(nullptr); }

void TField::Clear() { SetData(nullptr); }

void TField::AccessError(const char* TypeName) const {
    DatabaseErrorFmt(SFieldAccessError, {DisplayName(), TypeName}, this);
}

// AccessError does not return, which is why these defaults need no return statement.
std::string TField::GetAsString() const { AccessError("String"); }
void TField::SetAsStringValue(const std::string&) { AccessError("String"); }
int TField::GetAsInteger() const { AccessError("Integer"); }
void TField::SetAsIntegerValue(int) { AccessError("Integer"); }
double TField::GetAsFloat() const { AccessError("Float"); }
void TField::SetAsFloatValue(double) { AccessError("Float"); }
// Currency is built on the Float conversions, so a kind that supports Float gets it as well, with
// the accuracy of a double. A kind without Float fails here with the "Float" message.
Currency TField::GetAsCurrency() const { return Currency::FromDouble(GetAsFloat()); }
void TField::SetAsCurrencyValue(Currency Value) { SetAsFloatValue(Value.ToDouble()); }
bool TField::GetAsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBooleanValue(bool) { AccessError("Boolean"); }
TDateTime TField::GetAsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTimeValue(TDateTime) { AccessError("DateTime"); }
Variant TField::GetAsVariant() const { AccessError("Variant"); }
void TField::SetAsVariantValue(const Variant&) { AccessError("Variant"); }

void TField::SetVariantValue(const Variant& Value) {
    if (VarIsClear(Value))
        Clear();
    else
        SetAsVariantValue(Value);
}

void TField::GetText(std::string& Text, bool) const { Text = GetAsString(); }

std::string TField::TextFor(bool Display) const {
    std::string Result;
    // The handler replaces GetText altogether and starts with an empty Result, so one that assigns
    // nothing yields blank text. Reading Text or DisplayText inside it would call the handler
    // again.
    if (OnGetText)
        OnGetText(const_cast<TField&>(*this), Result, Display);
    else
        GetText(Result, Display);
    return Result;
}

std::string TField::Text() const { return TextFor(false); }
std::string TField::DisplayText() const { return TextFor(true); }

void TField::SetText(const std::string& Value) {
    if (OnSetText)
        OnSetText(*this, Value);
    else
        SetTextValue(Value);
}

Variant TField::StateValue(TDataSetState State) const {
    if (!FDataSet)
        DatabaseErrorFmt(SDataSetMissing, {DisplayName()}, this);
    TTempStateScope Scope(*FDataSet, State);
    // The result is built before Scope is destroyed, so the whole conversion runs in the requested
    // state.
    return GetAsVariant();
}

Variant TField::OldValue() const { return StateValue(dsOldValue); }
Variant TField::NewValue() const { return StateValue(dsNewValue); }
Variant TField::CurValue() const { return StateValue(dsCurValue); }

void TField::SetNewValue(const Variant& Value) {
    if (!FDataSet)
        DatabaseErrorFmt(SDataSetMissing, {DisplayName()}, this);
    TTempStateScope Scope(*FDataSet, dsNewValue);
    SetVariantValue(Value);
}

// --- Lookup ------------------------------------------------------------------------------

void TField::Bind(bool Binding) {
    // Other kinds of field, and unbinding, have nothing to check. Past this point FDataSet is used
    // without a test, so a lookup field must be attached when it is bound.
    if (!Binding || FFieldKind != fkLookup)
        return;
    if (!FLookupDataSet || Trim(FKeyFields).empty() || Trim(FLookupKeyFields).empty() ||
        Trim(FLookupResultField).empty())
        DatabaseErrorFmt(SLookupInfoError, {DisplayName()}, this);
    std::vector<TField*> Keys;
    // The lists are not used afterwards; the calls resolve the names now, so that a wrong one can
    // surface at binding and not at the first lookup. With a closed lookup dataset, its names are
    // left unchecked.
    FDataSet->GetFieldList(Keys, FKeyFields);
    if (FLookupDataSet->Active()) {
        std::vector<TField*> LookupKeys;
        FLookupDataSet->GetFieldList(LookupKeys, FLookupKeyFields);
        FLookupDataSet->FieldByName(FLookupResultField);
    }
}

void TField::CalcLookupValue() {
    // With no open lookup dataset the method returns without writing, so the field is not set to
    // Null here.
    if (!FLookupDataSet || !FLookupDataSet->Active())
        return;
    Variant Keys = FDataSet->GetFieldValue(FKeyFields);
    // Several key fields give an array, and one empty part is enough to skip the lookup: keys of 5
    // and Null match nothing.
    if (Keys.IsArray()) {
        for (int I = Keys.ArrayLowBound(); I <= Keys.ArrayHighBound(); ++I)
            if (VarIsClear(Keys[I]))
                return;
    } else if (VarIsClear(Keys)) {
        return;
    }
    // A Null result clears the field. The write does not consult CanModify, which is false for
    // lookup fields.
    SetValue(FLookupDataSet->Lookup(FLookupKeyFields, Keys, FLookupResultField));
}

// --- TFields -----------------------------------------------------------------------------

TField* TFields::Fields(int Index) const {
    if (Index < 0 || Index >= Count())
        DatabaseError(SFieldIndexError, FDataSet);
    return FList[static_cast<std::size_t>(Index)];
}

int TFields::IndexOf(const TField* Field) const noexcept {
    auto It = std::find(FList.begin(), FList.end(), Field);
    return It == FList.end() ? -1 : static_cast<int>(It - FList.begin());
}

TField* TFields::FindField(std::string_view FieldName) const {
    std::string Name(FieldName);
    // A linear search that returns the first match in list order.
    for (TField* F : FList)
        if (AnsiSameText(F->FieldName(), Name))
            return F;
    return nullptr;
}

TField* TFields::FieldByName(std::string_view FieldName) const {
    TField* F = FindField(FieldName);
    if (!F)
        DatabaseErrorFmt(SFieldNotFound, {std::string(FieldName)}, FDataSet);
    return F;
}

TField* TFields::FieldByNumber(int FieldNo) const {
    // Meant for numbers from 1 up: calculated and lookup fields share -1, so asking for -1 returns
    // the first of them.
    for (TField* F : FList)
        if (F->FieldNo() == FieldNo)
            return F;
    return nullptr;
}

void TFields::Clear() {
    while (!FList.empty()) {
        TField* F = FList.back();
        FList.pop_back();
        // Already out of the list, the field is also cut off from the dataset, so its destructor
        // does not try to remove it again. The loop rereads back() on each pass and so tolerates a
        // list that shrinks during a delete.
        F->FDataSet = nullptr;
        delete F;   // a component: leaves its owner on the way
    }
}

void TFields::Add(TField* Field) { FList.push_back(Field); }

void TFields::Remove(TField* Field) noexcept {
    auto It = std::find(FList.begin(), FList.end(), Field);
    if (It != FList.end())
        FList.erase(It);
}

void TFields::Move(int CurIndex, int NewIndex) {
    // A negative CurIndex is IndexOf's answer for a field that is not in the list.
    if (CurIndex < 0 || CurIndex == NewIndex)
        return;
    TField* F = FList[static_cast<std::size_t>(CurIndex)];
    FList.erase(FList.begin() + CurIndex);
    // NewIndex counts positions after the removal, so the field ends exactly there: moving 0 to 2
    // in A, B, C leaves B, C, then gives B, C, A.
    FList.insert(FList.begin() + NewIndex, F);
}

}  // namespace host
