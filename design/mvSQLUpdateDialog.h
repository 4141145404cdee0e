// TmvSQLUpdateDialog: edits a query's UpdateParams (base table, key fields, update fields,
// update mode) on a working copy its caller hands in and keeps or drops. The tables and their
// columns come from the catalogue of the query's connection.
#pragma once

#include "design/mvTableDialog.h"

namespace rowfeed {

class TRowfeed;
class TUpdateParams;

class TmvSQLUpdateDialog : public TmvTableDialog {
public:
    explicit TmvSQLUpdateDialog(host::TComponent* AOwner);

    static const host::TClassInfo& StaticClassInfo();
    const host::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // The query whose UpdateParams are edited, and the working copy; neither is owned.
    void SetQuery(TRowfeed* Value) noexcept { FQuery = Value; }
    void SetUpdateParams(TUpdateParams* Value) noexcept { FUpdateParams = Value; }

    host::TButton* Button1 = nullptr;

    void FormShow(host::TObject* Sender);
    void btnOKClick(host::TObject* Sender);
    void Button1Click(host::TObject* Sender);

private:
    TRowfeed* FQuery = nullptr;
    TUpdateParams* FUpdateParams = nullptr;
};

// The help file and topic of the update-parameters builder.
inline constexpr const char* SUpdateParamsHelpFile = "SQLSERVER.HLP";
inline constexpr const char* SUpdateParamsHelpTopic = "Scribble10000";

}  // namespace rowfeed
