// TmvSQLBuildDialog: writes the three statements of an update object for one table. The user
// picks the table (from the catalogue of the connection behind the update object's query),
// key fields, update fields and the where-clause mode, generates the statements into three
// editable pages, and OK stores the pages' texts into the update object.
#pragma once

#include "design/mvTableDialog.h"
#include "host/forms/ComCtrls.h"

namespace rowfeed {

class TSQLUpdate;

class TmvSQLBuildDialog : public TmvTableDialog {
public:
    explicit TmvSQLBuildDialog(host::TComponent* AOwner);

    static const host::TClassInfo& StaticClassInfo();
    const host::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // The update object edited; not owned.
    void SetUpdateObject(TSQLUpdate* Value) noexcept { FUpdateObject = Value; }

    host::TPageControl* PageControl = nullptr;
    host::TTabSheet* Generate = nullptr;
    host::TTabSheet* TInsertSQL = nullptr;
    host::TButton* GenerateButton = nullptr;
    host::TMemo* Memo1 = nullptr;
    host::TMemo* Memo2 = nullptr;
    host::TMemo* Memo3 = nullptr;

    void FormShow(host::TObject* Sender);
    void GenerateButtonClick(host::TObject* Sender);
    void btnOKClick(host::TObject* Sender);

private:
    TSQLUpdate* FUpdateObject = nullptr;
};

}  // namespace rowfeed
