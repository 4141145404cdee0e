// What the two update builders share: a table list read from the catalogue, a key field list
// and an update field list filled with the chosen table's columns, an update mode list, and
// the catalogue link held while the dialog is open. A dialog binds these controls from its
// layout (BindTableControls) and wires the shared handlers.
#pragma once

#include "design/mvCatalogue.h"
#include "host/forms/Form.h"

#include <string>
#include <vector>

namespace rowfeed {

class TSQLServer;

class TmvTableDialog : public host::TForm {
public:
    using host::TForm::TForm;
    ~TmvTableDialog() override;

    static const host::TClassInfo& StaticClassInfo();
    const host::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // True when the dialog closed with OK.
    bool Execute();

    host::TComboBox* TableCombo = nullptr;
    host::TComboBox* UpdateMode = nullptr;
    host::TListBox* KeyList = nullptr;
    host::TListBox* UpdateList = nullptr;
    host::TButton* btnOK = nullptr;
    host::TButton* btnCancel = nullptr;

    // Lists the chosen table's columns in both field lists. A failing catalogue query
    // leaves the lists as they were.
    void TableComboChange(host::TObject* Sender);
    // A key field chosen switches the update mode to item 1, none chosen back to item 0.
    void KeyListClick(host::TObject* Sender);
    // Gives the connection its former state and frees the catalogue query.
    void FormClose(host::TObject* Sender);

protected:
    void BindTableControls();
    // Opens the catalogue on Connection (under the busy cursor) and lists its tables.
    void OpenCatalogue(TSQLServer* Connection);
    std::string ChosenTable() const { return TableCombo->Text(); }
    bool HasColumns() const { return KeyList->Items()->Count() > 0 || UpdateList->Items()->Count() > 0; }

private:
    TmvCatalogueLink FCatalogue;
};

// The items' texts into List, replacing what it held.
void FillItems(host::TStrings& List, const std::vector<std::string>& Items);
// Selects the list's item of that text, if there is one.
void SelectItemNamed(host::TListBox& List, const std::string& Text);

}  // namespace rowfeed
