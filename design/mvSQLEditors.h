// The package's design-time entry: Register puts the components on the palette page
// "Rowfeed" and attaches the editors that open the parameter editor, the update-parameters
// builder and the update-SQL builder. Nothing here runs in an application at run time.
#pragma once

#include "host/design/DesignIntf.h"

namespace rowfeed {

inline constexpr const char* SPalettePage = "Rowfeed";

void Register();

// The editor of every TParams property: edits a copy of the query's parameters in the
// parameter editor and assigns it back on OK.
class TmvParamsProperty : public host::TPropertyEditor {
public:
    using host::TPropertyEditor::TPropertyEditor;
    void Edit() override;
    host::TPropertyAttributes GetAttributes() override;
    std::string GetValue() override;
};

// The editor of every TUpdateParams property: edits a copy in the update-parameters builder
// and, on OK, sets it on the query (which detaches its update object) and tells the designer.
class TmvUpdateParamsProperty : public host::TPropertyEditor {
public:
    using host::TPropertyEditor::TPropertyEditor;
    void Edit() override;
    host::TPropertyAttributes GetAttributes() override;
    std::string GetValue() override;
};

// The component editor of TSQLUpdate: one verb, the update-SQL builder.
class TmvSQLBuildEditor : public host::TComponentEditor {
public:
    using host::TComponentEditor::TComponentEditor;
    void ExecuteVerb(int Index) override;
    std::string GetVerb(int Index) override;
    int GetVerbCount() override;
};

}  // namespace rowfeed
