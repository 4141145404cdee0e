// Registration and the three editors.
#include "design/mvSQLEditors.h"

#include "components/SQLServer.h"
#include "components/SQLUpdate.h"
#include "components/UpdateParams.h"
#include "design/mvSQLBDialog.h"
#include "design/mvSQLPDialog.h"
#include "design/mvSQLUpdateDialog.h"
#include "host/db/DBError.h"
#include "host/forms/Application.h"
#include "resources/Resources.h"

#include <memory>

namespace rowfeed {

namespace {

// Connects the designer to the dialogs: it registers the components and their editors, and an
// editor makes its dialog anew for each use. The two property editors hand the dialog a working
// copy and write it back to the query only when Execute returns true, so cancelling leaves the
// query as it was. The component editor passes the update object itself, which the dialog changes
// on OK. The objects to edit must be set before Execute, since the dialogs raise an error on
// showing without them.
TRowfeed& EditedQuery(const host::TPropertyEditor& Editor) {
    auto* Query = dynamic_cast<TRowfeed*>(Editor.GetComponent(0));
    if (!Query)
        host::DatabaseError("The property editor works on a Rowfeed query only", nullptr);
    return *Query;
}

// A dialog owned by the application for one use; the application must not keep it when the
// editor is done, whatever way it ends.
template <class TDialog>
std::unique_ptr<TDialog> MakeDialog() {
    return std::make_unique<TDialog>(&host::Application());
}

}  // namespace

void Register() {
    RegisterRowfeedResources();
    host::RegisterComponents(SPalettePage, {&TSQLServer::StaticClassInfo(), &TRowfeed::StaticClassInfo(),
                                            &TSQLUpdate::StaticClassInfo()});
    // The null component class and empty property name attach the editor to every property of this
    // type, whatever component has it. That is why EditedQuery checks the component before an
    // editor uses it.
    host::RegisterPropertyEditor<TmvParamsProperty>(TParams::StaticClassInfo(), nullptr, "");
    host::RegisterPropertyEditor<TmvUpdateParamsProperty>(TUpdateParams::StaticClassInfo(), nullptr, "");
    host::RegisterComponentEditor<TmvSQLBuildEditor>(TSQLUpdate::StaticClassInfo());
}

host::TPropertyAttributes TmvParamsProperty::GetAttributes() { return {host::paDialog}; }

std::string TmvParamsProperty::GetValue() { return "(TParams)"; }

void TmvParamsProperty::Edit() {
    TRowfeed& Query = EditedQuery(*this);
    auto Dialog = MakeDialog<TmvParamsDialog>();
    // Declared after Dialog, the copy is destroyed before it, so the dialog's destructor must not
    // use the pointer it was given.
    TParams Copy;
    Copy.Assign(Query.Params());
    Dialog->SetQuery(&Query);
    Dialog->SetParams(&Copy);
    if (Dialog->Execute())
        Query.Params()->Assign(&Copy);
}

host::TPropertyAttributes TmvUpdateParamsProperty::GetAttributes() { return {host::paDialog}; }

std::string TmvUpdateParamsProperty::GetValue() { return "(TUpdateParams)"; }

void TmvUpdateParamsProperty::Edit() {
    TRowfeed& Query = EditedQuery(*this);
    auto Dialog = MakeDialog<TmvSQLUpdateDialog>();
    TUpdateParams Copy;
    Copy.Assign(Query.UpdateParams());
    Dialog->SetQuery(&Query);
    Dialog->SetUpdateParams(&Copy);
    if (!Dialog->Execute())
        return;
    // The query makes itself a new UpdateParams object when it has none, and detaches its
    // update object.
    Query.SetUpdateParams(&Copy);
    Modified();
}

int TmvSQLBuildEditor::GetVerbCount() { return 1; }

std::string TmvSQLBuildEditor::GetVerb(int Index) { return Index == 0 ? "SQL&Update editor..." : ""; }

void TmvSQLBuildEditor::ExecuteVerb(int Index) {
    auto* UpdateObject = dynamic_cast<TSQLUpdate*>(&Component());
    // A component of another class and an update object without a query both give null here, and
    // so the same message.
    TRowfeed* DataSet = UpdateObject ? UpdateObject->GetDataSet() : nullptr;
    if (!DataSet) {
        host::ShowMessage("Not assigned to any Rowfeed");
        return;
    }
    if (Index != 0)
        return;
    // The dialog reads its table list through this connection, so it is not opened without one.
    if (!DataSet->DataBaseName()) {
        host::ShowMessage("DataBaseName property missing");
        return;
    }
    auto Dialog = MakeDialog<TmvSQLBuildDialog>();
    Dialog->SetUpdateObject(UpdateObject);
    if (Dialog->Execute())
        Designer().Modified();
}

}  // namespace rowfeed
