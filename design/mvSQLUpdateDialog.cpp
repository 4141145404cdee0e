// The update-parameters builder dialog; its layout is the stored form TmvSQLUpdateDialog.
#include "design/mvSQLUpdateDialog.h"

#include "components/SQLServer.h"
#include "components/UpdateParams.h"
#include "design/mvDialogLayout.h"
#include "design/mvUpdateSQL.h"
#include "host/classes/TypInfo.h"
#include "host/db/DBError.h"
#include "host/forms/Application.h"

namespace rowfeed {

// Edits a copy of a query's update parameters by way of the shared table and field lists. FormShow
// opens the catalogue and then selects what the copy already holds; btnOKClick writes the
// selections back through StoreUpdateChoice. The copy and the query must both be set before the
// dialog is shown, and the caller decides what becomes of the copy.
const host::TClassInfo& TmvSQLUpdateDialog::StaticClassInfo() {
    static const host::TClassInfo Info =
        host::TClassBuilder<TmvSQLUpdateDialog>("TmvSQLUpdateDialog", &TmvTableDialog::StaticClassInfo())
            .Build();
    return Info;
}

TmvSQLUpdateDialog::TmvSQLUpdateDialog(host::TComponent* AOwner) : TmvTableDialog(AOwner) {
    LoadDialogLayout(*this);
    BindTableControls();
    Button1 = &host::ControlOf<host::TButton>(*this, "Button1");
    OnShow = [this](host::TObject* S) { FormShow(S); };
    btnOK->OnClick = [this](host::TObject* S) { btnOKClick(S); };
    Button1->OnClick = [this](host::TObject* S) { Button1Click(S); };
}

void TmvSQLUpdateDialog::FormShow(host::TObject*) {
    if (!FQuery || !FUpdateParams)
        host::DatabaseError("The update parameters builder has no query to edit", this);
    const std::string OwnerName = FQuery->Owner() ? FQuery->Owner()->Name() : std::string();
    SetCaption(OwnerName + "." + FQuery->Name() + " Update parameters");
    UpdateMode->SetItemIndex(0);
    OpenCatalogue(FQuery->DataBaseName());

    if (FUpdateParams->TableName().empty())
        return;
    host::TBusyCursor Busy;
    // The order matters: the table is found in the list OpenCatalogue has filled, and its columns
    // must be listed before fields can be selected among them. A stored table missing from the
    // catalogue gives -1, so no columns are read for it.
    const int Table = TableCombo->Items()->IndexOf(FUpdateParams->TableName());
    TableCombo->SetItemIndex(Table);
    if (Table >= 0)
        TableComboChange(TableCombo);
    // The enum value serves as the item index, and btnOKClick casts it back, so the items of the
    // mode list must keep the order of TUpdateMode.
    UpdateMode->SetItemIndex(static_cast<int>(FUpdateParams->UpdateMode()));
    for (int I = 0; I < FUpdateParams->KeyFields()->Count(); ++I)
        SelectItemNamed(*KeyList, FUpdateParams->KeyFields()->Strings(I));
    for (int I = 0; I < FUpdateParams->UpdateFields()->Count(); ++I)
        SelectItemNamed(*UpdateList, FUpdateParams->UpdateFields()->Strings(I));
}

void TmvSQLUpdateDialog::btnOKClick(host::TObject*) {
    // HasColumns guards the stored fields: when no columns were listed nothing could be selected,
    // and the copy keeps its former values.
    StoreUpdateChoice(*FUpdateParams, ChosenTable(), HasColumns(), KeyList->SelectedItems(),
                      UpdateList->SelectedItems(), static_cast<TUpdateMode>(UpdateMode->ItemIndex()));
}

void TmvSQLUpdateDialog::Button1Click(host::TObject*) {
    host::Application().SetHelpFile(SUpdateParamsHelpFile);
    host::Application().HelpJump(SUpdateParamsHelpTopic);
}

}  // namespace rowfeed
