// The parameter editor dialog: its layout comes from the stored form TmvParamsDialog; the
// handlers work on the parameter the selected list item names.
#include "design/mvSQLPDialog.h"

#include "components/ParamText.h"
#include "components/Rowfeed.h"
#include "design/mvDialogLayout.h"
#include "host/classes/TypInfo.h"
#include "host/db/DBError.h"

#include <algorithm>

namespace rowfeed {

namespace {

// Lets the user set type, value and null state of each parameter in the working copy. FormShow
// adds the parameters missing from the copy and fills the list, then each handler asks
// CurrentParam for the selected one and changes it at once. Cancelling therefore undoes nothing in
// the copy; the caller has to drop it. SetQuery and SetParams must both be called before Execute.
int TypeItem(TFieldType Type) {
    const auto& Types = ParamDialogTypes();
    const auto It = std::find(Types.begin(), Types.end(), Type);
    return It == Types.end() ? -1 : static_cast<int>(It - Types.begin());
}

bool HasParamNamed(const TParams& Params, const std::string& Name) {
    for (int I = 0; I < Params.Count(); ++I)
        if (Params.GetParam(I).Name() == Name)
            return true;
    return false;
}

}  // namespace

const std::vector<TFieldType>& ParamDialogTypes() {
    // The order must match the items of TypeCombo in the stored form. TypeComboClick reads the
    // type at the chosen index and TypeItem searches the other way: ftInteger is item 6, for
    // example, and a type not listed here gives -1, which selects nothing.
    static const std::vector<TFieldType> Types{ftBoolean, ftBlob,    ftCurrency, ftDate,
                                               ftDateTime, ftFloat, ftInteger,  ftMemo,
                                               ftSmallint, ftString, ftTime};
    return Types;
}

const host::TClassInfo& TmvParamsDialog::StaticClassInfo() {
    static const host::TClassInfo Info =
        host::TClassBuilder<TmvParamsDialog>("TmvParamsDialog", &host::TForm::StaticClassInfo()).Build();
    return Info;
}

TmvParamsDialog::TmvParamsDialog(host::TComponent* AOwner) : host::TForm(AOwner) {
    LoadDialogLayout(*this);
    GroupBox1 = &host::ControlOf<host::TGroupBox>(*this, "GroupBox1");
    ParamList = &host::ControlOf<host::TListBox>(*this, "ParamList");
    TypeCombo = &host::ControlOf<host::TComboBox>(*this, "TypeCombo");
    edValue = &host::ControlOf<host::TEdit>(*this, "edValue");
    CheckBox1 = &host::ControlOf<host::TCheckBox>(*this, "CheckBox1");
    btnOK = &host::ControlOf<host::TButton>(*this, "btnOK");
    btnCancel = &host::ControlOf<host::TButton>(*this, "btnCancel");
    btnHelp = &host::ControlOf<host::TButton>(*this, "btnHelp");

    OnShow = [this](host::TObject* S) { FormShow(S); };
    ParamList->OnClick = [this](host::TObject* S) { ParamListClick(S); };
    TypeCombo->OnClick = [this](host::TObject* S) { TypeComboClick(S); };
    TypeCombo->OnKeyPress = [this](host::TObject* S, char& Key) { TypeComboKeyPress(S, Key); };
    edValue->OnChange = [this](host::TObject* S) { edValueChange(S); };
    CheckBox1->OnClick = [this](host::TObject* S) { CheckBox1Click(S); };
}

bool TmvParamsDialog::Execute() { return ShowModal() == host::mrOk; }

// The parameter is looked up by name at each call, and no pointer to it is kept between events.
// Handlers take null as nothing to do.
TParam* TmvParamsDialog::CurrentParam() const {
    if (!FParams || ParamList->ItemIndex() < 0)
        return nullptr;
    return &FParams->ParamByName(ParamList->Items()->Strings(ParamList->ItemIndex()));
}

void TmvParamsDialog::FormShow(host::TObject*) {
    if (!FQuery || !FParams)
        host::DatabaseError("The parameter editor has no query to edit", this);
    // The names are taken exactly as written: Id and ID are two parameters here.
    for (const auto& Marker : FindParamMarkers(FQuery->SQL()->Text()))
        if (!HasParamNamed(*FParams, Marker.Name))
            FParams->CreateParam(ftUnknown, Marker.Name, ptUnknown);

    auto& Items = *ParamList->Items();
    Items.BeginUpdate();
    Items.Clear();
    // The list item is all that CurrentParam has to go by, so a name the copy holds more than once
    // is listed once.
    for (int I = 0; I < FParams->Count(); ++I)
        if (Items.IndexOf(FParams->GetParam(I).Name()) < 0)
            Items.Add(FParams->GetParam(I).Name());
    Items.EndUpdate();

    const std::string OwnerName = FQuery->Owner() ? FQuery->Owner()->Name() : std::string();
    SetCaption(OwnerName + "." + FQuery->Name() + ".Params");

    ParamList->SetFocus();
    if (Items.Count() > 0) {
        ParamList->SetItemIndex(0);
        // The handler is called directly so that the first parameter's type and value show as soon
        // as the dialog opens.
        ParamListClick(ParamList);
    }
}

void TmvParamsDialog::ParamListClick(host::TObject*) {
    TParam* P = CurrentParam();
    if (!P)
        return;
    edValue->Clear();
    if (P->DataType() == ftUnknown) {
        TypeCombo->SetItemIndex(-1);
        return;
    }
    // A known type that the combo does not offer leaves it without a selection, but the value is
    // still shown below.
    TypeCombo->SetItemIndex(TypeItem(P->DataType()));
    if (!P->IsNull())
        edValue->SetText(host::VarToStr(P->GetAsVariant()));
    CheckBox1->SetChecked(P->IsNull());
}

void TmvParamsDialog::TypeComboClick(host::TObject*) {
    TParam* P = CurrentParam();
    if (!P || TypeCombo->ItemIndex() < 0)
        return;
    // The index is checked above because -1, no item chosen, would read outside the vector.
    P->SetDataType(ParamDialogTypes()[TypeCombo->ItemIndex()]);
    edValue->Clear();
}

// Backspace takes the type back to unknown, which the list has no item for. Other keys change
// nothing here.
void TmvParamsDialog::TypeComboKeyPress(host::TObject*, char& Key) {
    TParam* P = CurrentParam();
    if (!P || Key != host::VK_BACK)
        return;
    TypeCombo->SetItemIndex(-1);
    P->SetDataType(ftUnknown);
    edValue->Clear();
}

void TmvParamsDialog::edValueChange(host::TObject*) {
    TParam* P = CurrentParam();
    // Empty text is ignored, so the other handlers can clear the edit box without overwriting the
    // parameter's value. Null is set through the check box instead.
    if (!P || edValue->Text().empty())
        return;
    // A string takes the text as it is, with no conversion that could fail, so it needs no saved
    // state to go back to.
    if (P->DataType() == ftString) {
        P->SetAsVariant(host::Variant(edValue->Text()));
        return;
    }
    // Text the type cannot take raises; the parameter keeps the value it had, rather than
    // the unconverted text a later open would send.
    TParam Former;
    Former.AssignParam(P);
    try {
        P->SetText(edValue->Text());
    } catch (...) {
        P->AssignParam(&Former);
        // Raised again after the restore, so the failed conversion is still reported.
        throw;
    }
}

void TmvParamsDialog::CheckBox1Click(host::TObject*) {
    TParam* P = CurrentParam();
    if (!P)
        return;
    // Only ticking the box changes the parameter. Unticking it just empties the edit box, ready
    // for a new value.
    if (CheckBox1->Checked())
        P->Clear();
    edValue->Clear();
}

}  // namespace rowfeed
