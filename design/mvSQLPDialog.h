// TmvParamsDialog: edits a query's parameters at design time, for each its data type, its
// value and whether it is null. It works on a working copy of the query's Params that its
// caller hands in and keeps or drops; on opening it adds every parameter the query's SQL
// text uses and the copy lacks.
#pragma once

#include "components/Params.h"
#include "host/forms/Form.h"

namespace rowfeed {

class TRowfeed;

class TmvParamsDialog : public host::TForm {
public:
    explicit TmvParamsDialog(host::TComponent* AOwner);

    static const host::TClassInfo& StaticClassInfo();
    const host::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // The query whose parameters are edited, and the working copy; neither is owned.
    void SetQuery(TRowfeed* Value) noexcept { FQuery = Value; }
    void SetParams(TParams* Value) noexcept { FParams = Value; }

    // True when the dialog closed with OK.
    bool Execute();

    // The controls, made from the layout; owned by the form.
    host::TGroupBox* GroupBox1 = nullptr;
    host::TListBox* ParamList = nullptr;
    host::TComboBox* TypeCombo = nullptr;
    host::TEdit* edValue = nullptr;
    host::TCheckBox* CheckBox1 = nullptr;
    host::TButton* btnOK = nullptr;
    host::TButton* btnCancel = nullptr;
    host::TButton* btnHelp = nullptr;

    void FormShow(host::TObject* Sender);
    void ParamListClick(host::TObject* Sender);
    void TypeComboClick(host::TObject* Sender);
    void TypeComboKeyPress(host::TObject* Sender, char& Key);
    void edValueChange(host::TObject* Sender);
    void CheckBox1Click(host::TObject* Sender);

private:
    // The parameter the selected list item names; null when none is selected.
    TParam* CurrentParam() const;

    TRowfeed* FQuery = nullptr;
    TParams* FParams = nullptr;
};

// The data type of each item of the type list, in item order.
const std::vector<TFieldType>& ParamDialogTypes();

}  // namespace rowfeed
