// The shared part of the update builders.
#include "design/mvTableDialog.h"

#include "host/classes/TypInfo.h"
#include "host/forms/Application.h"

namespace rowfeed {

// Holds the catalogue link and the handlers that the update builders share. A derived constructor
// loads its layout and calls BindTableControls, and its show handler calls OpenCatalogue, which
// fills the table list. Choosing a table then fills both field lists. Closing the dialog closes
// the link.
const host::TClassInfo& TmvTableDialog::StaticClassInfo() {
    static const host::TClassInfo Info =
        host::TClassBuilder<TmvTableDialog>("TmvTableDialog", &host::TForm::StaticClassInfo()).Build();
    return Info;
}

// Covers a dialog destroyed without its close handler having run. After a normal close this is the
// second Close, so the link has to accept that.
TmvTableDialog::~TmvTableDialog() { FCatalogue.Close(); }

bool TmvTableDialog::Execute() { return ShowModal() == host::mrOk; }

void TmvTableDialog::BindTableControls() {
    TableCombo = &host::ControlOf<host::TComboBox>(*this, "TableCombo");
    UpdateMode = &host::ControlOf<host::TComboBox>(*this, "UpdateMode");
    KeyList = &host::ControlOf<host::TListBox>(*this, "KeyList");
    UpdateList = &host::ControlOf<host::TListBox>(*this, "UpdateList");
    btnOK = &host::ControlOf<host::TButton>(*this, "btnOK");
    btnCancel = &host::ControlOf<host::TButton>(*this, "btnCancel");
    TableCombo->OnChange = [this](host::TObject* S) { TableComboChange(S); };
    KeyList->OnClick = [this](host::TObject* S) { KeyListClick(S); };
    OnClose = [this](host::TObject* S) { FormClose(S); };
}

void TmvTableDialog::OpenCatalogue(TSQLServer* Connection) {
    host::TBusyCursor Busy;
    FCatalogue.Open(*this, Connection);
    FillItems(*TableCombo->Items(), FCatalogue.Tables());
}

void TmvTableDialog::TableComboChange(host::TObject*) {
    // The columns are read in full before either list is touched, which is what keeps the old
    // items when the query fails.
    const auto Columns = FCatalogue.Columns(ChosenTable());
    FillItems(*KeyList->Items(), Columns);
    FillItems(*UpdateList->Items(), Columns);
}

void TmvTableDialog::KeyListClick(host::TObject*) {
    // Each click in the key list sets the mode afresh, so a mode picked by hand before it is lost.
    UpdateMode->SetItemIndex(0);
    if (KeyList->SelCount() > 0)
        UpdateMode->SetItemIndex(1);
}

void TmvTableDialog::FormClose(host::TObject*) { FCatalogue.Close(); }

void FillItems(host::TStrings& List, const std::vector<std::string>& Items) {
    List.BeginUpdate();
    List.Clear();
    for (const auto& Item : Items)
        List.Add(Item);
    List.EndUpdate();
}

void SelectItemNamed(host::TListBox& List, const std::string& Text) {
    const int Index = List.Items()->IndexOf(Text);
    // Called once per stored field to build up a selection; a field the table no longer has is
    // passed over.
    if (Index >= 0)
        List.SetSelected(Index, true);
}

}  // namespace rowfeed
