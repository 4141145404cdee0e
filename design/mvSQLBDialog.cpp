// The update-SQL builder dialog; its layout is the stored form TmvSQLBuildDialog.
#include "design/mvSQLBDialog.h"

#include "components/SQLServer.h"
#include "components/SQLUpdate.h"
#include "design/mvDialogLayout.h"
#include "design/mvUpdateSQL.h"
#include "host/classes/TypInfo.h"
#include "host/db/DBError.h"
#include "host/forms/ComCtrls.h"

namespace rowfeed {

namespace {

// Shows an update object's three statements for editing and can replace them with ones built from
// the chosen table and fields. FormShow fills the pages and opens the catalogue, and
// GenerateButtonClick rewrites the pages only. The update object itself changes in btnOKClick.
// SetUpdateObject has to be called before the dialog is shown, because FormShow raises an error
// without an update object.
void SetLines(host::TMemo& Memo, const std::vector<std::string>& Lines) { FillItems(*Memo.Lines(), Lines); }

}  // namespace

const host::TClassInfo& TmvSQLBuildDialog::StaticClassInfo() {
    static const host::TClassInfo Info =
        host::TClassBuilder<TmvSQLBuildDialog>("TmvSQLBuildDialog", &TmvTableDialog::StaticClassInfo()).Build();
    return Info;
}

// The layout has to load first, because ControlOf finds by name the controls it makes. It loads
// here and not in TmvTableDialog's constructor, where a virtual call would still see the base
// class.
TmvSQLBuildDialog::TmvSQLBuildDialog(host::TComponent* AOwner) : TmvTableDialog(AOwner) {
    LoadDialogLayout(*this);
    BindTableControls();
    PageControl = &host::ControlOf<host::TPageControl>(*this, "PageControl");
    Generate = &host::ControlOf<host::TTabSheet>(*this, "Generate");
    TInsertSQL = &host::ControlOf<host::TTabSheet>(*this, "TInsertSQL");
    GenerateButton = &host::ControlOf<host::TButton>(*this, "GenerateButton");
    Memo1 = &host::ControlOf<host::TMemo>(*this, "Memo1");
    Memo2 = &host::ControlOf<host::TMemo>(*this, "Memo2");
    Memo3 = &host::ControlOf<host::TMemo>(*this, "Memo3");
    OnShow = [this](host::TObject* S) { FormShow(S); };
    GenerateButton->OnClick = [this](host::TObject* S) { GenerateButtonClick(S); };
    btnOK->OnClick = [this](host::TObject* S) { btnOKClick(S); };
}

void TmvSQLBuildDialog::FormShow(host::TObject*) {
    if (!FUpdateObject)
        host::DatabaseError("The SQL builder has no update object to edit", this);
    const std::string OwnerName = FUpdateObject->Owner() ? FUpdateObject->Owner()->Name() : std::string();
    SetCaption(OwnerName + "." + FUpdateObject->Name() + " SQL Builder");
    Memo1->SetLines(FUpdateObject->InsertSQL());
    Memo2->SetLines(FUpdateObject->ModifySQL());
    Memo3->SetLines(FUpdateObject->DeleteSQL());
    UpdateMode->SetItemIndex(0);
    TRowfeed* DataSet = FUpdateObject->GetDataSet();
    if (!DataSet)
        host::DatabaseError("Not assigned to any Rowfeed component.", nullptr);
    OpenCatalogue(DataSet->DataBaseName());
    PageControl->SetActivePage(Generate);
}

// With no table chosen all three results are empty, so the pages are emptied too. Item 1 of the
// mode list makes the where clauses compare the key fields, any other item the update fields.
void TmvSQLBuildDialog::GenerateButtonClick(host::TObject*) {
    const auto SQL = GenerateUpdateSQL(ChosenTable(), UpdateList->SelectedItems(), KeyList->SelectedItems(),
                                       UpdateMode->ItemIndex() == 1, UpdateList->Items()->Count() > 0);
    SetLines(*Memo1, SQL.InsertSQL);
    SetLines(*Memo2, SQL.ModifySQL);
    SetLines(*Memo3, SQL.DeleteSQL);
    PageControl->SetActivePage(TInsertSQL);
}

void TmvSQLBuildDialog::btnOKClick(host::TObject*) {
    // The indexes do not follow the page order: 1 takes the insert text, 0 the modify text and 2
    // the delete text, matching what FormShow put into the three memos.
    FUpdateObject->GetSQLIndex(1)->Assign(Memo1->Lines());
    FUpdateObject->GetSQLIndex(0)->Assign(Memo2->Lines());
    FUpdateObject->GetSQLIndex(2)->Assign(Memo3->Lines());
}

}  // namespace rowfeed
