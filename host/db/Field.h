// TField: one column of a dataset as the application sees it, and TFields, the dataset's
// ordered list of them.
//
// A field holds no value of its own. Every read and write goes through its dataset
// (GetFieldData / SetFieldData) in the field's native buffer form, so the value always
// belongs to the record of the dataset's current state: the active record while browsing or
// editing, the calculation buffer while computing calculated fields, the old record in the
// old-value state, and so on. The kinds in FieldKinds.h know their native form and the
// conversions between it and the As... accessors; this base class holds what every field
// shares: naming, binding to the dataset, validation, events, old and new values and lookup.
#pragma once

#include "host/classes/Component.h"
#include "host/db/DBTypes.h"
#include "host/variants/Variant.h"

#include <bitset>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class TDataSet;

class TField : public TComponent {
public:
    explicit TField(TComponent* AOwner);
    // Leaves its dataset's field list; the dataset must be closed or being destroyed.
    ~TField() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // --- Identity and binding -------------------------------------------------------------
    TDataSet* DataSet() const noexcept { return FDataSet; }
    // Moves the field into Value's field list (null: out of any). Both datasets must be
    // closed; a second field of the same name in one dataset is refused.
    void SetDataSet(TDataSet* Value);
    const std::string& FieldName() const noexcept { return FFieldName; }
    void SetFieldName(const std::string& Value);
    const std::string& DisplayLabel() const noexcept { return FDisplayLabel; }
    void SetDisplayLabel(const std::string& Value);
    // The label when one is set, else the field name: the name messages use.
    const std::string& DisplayName() const noexcept;
    const std::string& GetDisplayName() const noexcept { return DisplayName(); }
    TFieldType DataType() const noexcept { return FDataType; }
    TFieldKind FieldKind() const noexcept { return FFieldKind; }
    void SetFieldKind(TFieldKind Value);
    bool Calculated() const noexcept { return FFieldKind == fkCalculated; }
    bool Lookup() const noexcept { return FFieldKind == fkLookup; }
    // The column number of a data field (1 for the first); -1 for calculated and lookup
    // fields; 0 while the dataset is closed.
    int FieldNo() const noexcept { return FFieldNo; }
    // For a calculated or lookup field: its place in the record's calculated-field area;
    // for a BLOB field: its index among the dataset's BLOB fields.
    int Offset() const noexcept { return FOffset; }
    // Position in the dataset's field list.
    int Index() const;
    void SetIndex(int Value);
    int Size() const noexcept { return FSize; }
    void SetSize(int Value);
    // Bytes of the native buffer form that GetFieldData fills.
    virtual int DataSize() const { return 0; }
    virtual bool IsBlob() const { return false; }

    // --- Attributes ----------------------------------------------------------------------
    bool ReadOnly() const noexcept { return FReadOnly; }
    void SetReadOnly(bool Value) noexcept { FReadOnly = Value; }
    bool Required() const noexcept { return FRequired; }
    void SetRequired(bool Value) noexcept { FRequired = Value; }
    bool Visible() const noexcept { return FVisible; }
    void SetVisible(bool Value);
    int DisplayWidth() const;
    void SetDisplayWidth(int Value);
    // Text a descendant dataset may give a new record; the framework does not evaluate it.
    const std::string& DefaultExpression() const noexcept { return FDefaultExpression; }
    void SetDefaultExpression(const std::string& Value) { FDefaultExpression = Value; }
    // The characters a control may let the user type; every character by default.
    const std::bitset<256>& ValidChars() const noexcept { return FValidChars; }
    void SetValidChars(const std::bitset<256>& Value) noexcept { FValidChars = Value; }
    void SetValidChars(std::string_view Chars);
    bool IsValidChar(char C) const noexcept { return FValidChars.test(static_cast<unsigned char>(C)); }
    // Writable: not read-only, a data or calculated field, and the dataset can be modified.
    virtual bool CanModify() const;

    // --- Lookup --------------------------------------------------------------------------
    TDataSet* LookupDataSet() const noexcept { return FLookupDataSet; }
    void SetLookupDataSet(TDataSet* Value);
    const std::string& KeyFields() const noexcept { return FKeyFields; }
    void SetKeyFields(const std::string& Value) { FKeyFields = Value; }
    const std::string& LookupKeyFields() const noexcept { return FLookupKeyFields; }
    void SetLookupKeyFields(const std::string& Value) { FLookupKeyFields = Value; }
    const std::string& LookupResultField() const noexcept { return FLookupResultField; }
    void SetLookupResultField(const std::string& Value) { FLookupResultField = Value; }

    // --- Values --------------------------------------------------------------------------
    virtual bool IsNull() const;
    virtual void Clear();
    std::string AsString() const { return GetAsString(); }
    void SetAsString(const std::string& Value) { SetAsStringValue(Value); }
    int AsInteger() const { return GetAsInteger(); }
    void SetAsInteger(int Value) { SetAsIntegerValue(Value); }
    double AsFloat() const { return GetAsFloat(); }
    void SetAsFloat(double Value) { SetAsFloatValue(Value); }
    Currency AsCurrency() const { return GetAsCurrency(); }
    void SetAsCurrency(Currency Value) { SetAsCurrencyValue(Value); }
    bool AsBoolean() const { return GetAsBoolean(); }
    void SetAsBoolean(bool Value) { SetAsBooleanValue(Value); }
    TDateTime AsDateTime() const { return GetAsDateTime(); }
    void SetAsDateTime(TDateTime Value) { SetAsDateTimeValue(Value); }
    Variant AsVariant() const { return GetAsVariant(); }
    void SetAsVariant(const Variant& Value) { SetVariantValue(Value); }
    // Null when the field has no value; Null or Unassigned assigned clear it.
    Variant Value() const { return GetAsVariant(); }
    void SetValue(const Variant& Value) { SetVariantValue(Value); }
    // The text for editing, and the text for display (OnGetText may supply either).
    std::string Text() const;
    void SetText(const std::string& Value);
    std::string DisplayText() const;
    // The value in the old-value, new-value and current-value states of the dataset.
    Variant OldValue() const;
    Variant NewValue() const;
    void SetNewValue(const Variant& Value);
    Variant CurValue() const;

    // --- The native buffer protocol --------------------------------------------------------
    // Reads the value of the record of the dataset's state into Buffer (DataSize bytes;
    // null to ask only whether there is a value). While OnValidate runs, the proposed value.
    bool GetData(void* Buffer) const;
    // Writes Buffer (null for NULL) through the dataset, which validates it first.
    void SetData(const void* Buffer);
    // Runs OnValidate with the proposed value at Buffer readable through the field.
    virtual void Validate(const void* Buffer);
    // Tells OnChange that the value changed; the dataset calls it for every field change.
    virtual void Change();
    // Asks the dataset's controls to give this field the focus.
    void FocusControl();

    // Called by the dataset while it binds fields to its cursor and when it lets go of
    // them; lookup fields check their lookup settings here.
    virtual void Bind(bool Binding);
    // Called when an edit ends, so that per-edit state (a BLOB field's Modified) is reset.
    virtual void FreeBuffers() {}
    // Fetches a lookup field's value from its lookup dataset; the dataset calls it in the
    // calculate-fields state.
    void CalcLookupValue();

    void Notification(TComponent* AComponent, TOperation Operation) override;

    // --- Events --------------------------------------------------------------------------
    std::function<void(TField& Sender)> OnChange;
    std::function<void(TField& Sender)> OnValidate;
    std::function<void(TField& Sender, std::string& Text, bool DisplayText)> OnGetText;
    std::function<void(TField& Sender, const std::string& Text)> OnSetText;

protected:
    friend class TDataSet;
    friend class TFieldDef;
    friend class TFields;

    void SetFieldType(TFieldType Value) noexcept { FDataType = Value; }
    // Size rules of the kind; raises SInvalidFieldSize for a size it cannot have.
    virtual void CheckTypeSize(int Value) const;

    // The conversions a kind supports; the base raises "Cannot access field as type".
    virtual std::string GetAsString() const;
    virtual void SetAsStringValue(const std::string& Value);
    virtual int GetAsInteger() const;
    virtual void SetAsIntegerValue(int Value);
    virtual double GetAsFloat() const;
    virtual void SetAsFloatValue(double Value);
    virtual Currency GetAsCurrency() const;
    virtual void SetAsCurrencyValue(Currency Value);
    virtual bool GetAsBoolean() const;
    virtual void SetAsBooleanValue(bool Value);
    virtual TDateTime GetAsDateTime() const;
    virtual void SetAsDateTimeValue(TDateTime Value);
    virtual Variant GetAsVariant() const;
    virtual void SetAsVariantValue(const Variant& Value);
    virtual void GetText(std::string& Text, bool DisplayText) const;
    virtual void SetTextValue(const std::string& Value) { SetAsStringValue(Value); }
    virtual int DefaultDisplayWidth() const { return 10; }

    [[noreturn]] void AccessError(const char* TypeName) const;
    // Reads the value with the dataset in state State for the duration.
    Variant StateValue(TDataSetState State) const;

private:
    // OnGetText's text when it is assigned, GetText's otherwise.
    std::string TextFor(bool Display) const;
    void SetVariantValue(const Variant& Value);
    void CheckInactive() const;

    TDataSet* FDataSet = nullptr;
    std::string FFieldName;
    std::string FDisplayLabel;
    TFieldType FDataType = ftUnknown;
    TFieldKind FFieldKind = fkData;
    int FFieldNo = 0;
    int FOffset = 0;
    int FSize = 0;
    int FDisplayWidth = 0;
    bool FReadOnly = false;
    bool FRequired = false;
    bool FVisible = true;
    std::string FDefaultExpression;
    std::bitset<256> FValidChars;
    TDataSet* FLookupDataSet = nullptr;
    std::string FKeyFields;
    std::string FLookupKeyFields;
    std::string FLookupResultField;
    // The value a running OnValidate reads instead of the record's.
    const void* FValueBuffer = nullptr;
    bool FValidating = false;
};

// A dataset's fields in order. The list does not own the fields' memory in the component
// sense (a field may be owned by a form), but a dataset destroys its fields when it is
// destroyed or when its default fields go.
class TFields {
public:
    explicit TFields(TDataSet* ADataSet) : FDataSet(ADataSet) {}
    TFields(const TFields&) = delete;
    TFields& operator=(const TFields&) = delete;

    TDataSet* DataSet() const noexcept { return FDataSet; }
    int Count() const noexcept { return static_cast<int>(FList.size()); }
    // Raises SFieldIndexError outside 0 .. Count - 1.
    TField* Fields(int Index) const;
    TField* operator[](int Index) const { return Fields(Index); }
    int IndexOf(const TField* Field) const noexcept;
    // By name without regard to case; null when there is none.
    TField* FindField(std::string_view FieldName) const;
    // Raises SFieldNotFound.
    TField* FieldByName(std::string_view FieldName) const;
    // The data field with that column number; null when there is none.
    TField* FieldByNumber(int FieldNo) const;
    // Destroys every field, the last first.
    void Clear();
    auto begin() const noexcept { return FList.begin(); }
    auto end() const noexcept { return FList.end(); }

private:
    friend class TField;
    void Add(TField* Field);
    void Remove(TField* Field) noexcept;
    void Move(int CurIndex, int NewIndex);

    TDataSet* FDataSet;
    std::vector<TField*> FList;
};

}  // namespace host
