// The published properties of the framework's components, in published order, for stored
// forms and the design-time editors.
#include "host/classes/TypInfo.h"
#include "host/db/DataSet.h"
#include "host/db/DataSource.h"
#include "host/db/Field.h"

namespace host {

const TClassInfo& TDataSet::StaticClassInfo() {
    static const TClassInfo Info =
        TClassBuilder<TDataSet>("TDataSet", &TComponent::StaticClassInfo())
            .Boolean("Active", &TDataSet::Active, &TDataSet::SetActive, false)
            .Boolean("AutoCalcFields", &TDataSet::AutoCalcFields, &TDataSet::SetAutoCalcFields, true)
            .Boolean("Filtered", &TDataSet::Filtered, &TDataSet::SetFiltered, false)
            .Event("BeforeOpen").Event("AfterOpen").Event("BeforeClose").Event("AfterClose")
            .Event("BeforeInsert").Event("AfterInsert").Event("BeforeEdit").Event("AfterEdit")
            .Event("BeforePost").Event("AfterPost").Event("BeforeCancel").Event("AfterCancel")
            .Event("BeforeDelete").Event("AfterDelete").Event("BeforeScroll").Event("AfterScroll")
            .Event("OnCalcFields").Event("OnDeleteError").Event("OnEditError")
            .Event("OnFilterRecord").Event("OnNewRecord").Event("OnPostError")
            .Build();
    return Info;
}

const TClassInfo& TDataSource::StaticClassInfo() {
    static const TClassInfo Info =
        TClassBuilder<TDataSource>("TDataSource", &TComponent::StaticClassInfo())
            .Boolean("AutoEdit", &TDataSource::AutoEdit, &TDataSource::SetAutoEdit, true)
            .Component("DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet)
            .Boolean("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled, true)
            .Event("OnStateChange").Event("OnDataChange").Event("OnUpdateData")
            .Build();
    return Info;
}

const TClassInfo& TField::StaticClassInfo() {
    static const TClassInfo Info =
        TClassBuilder<TField>("TField", &TComponent::StaticClassInfo())
            .Component("DataSet", &TField::DataSet, &TField::SetDataSet)
            .String("DefaultExpression", &TField::DefaultExpression, &TField::SetDefaultExpression)
            .String("DisplayLabel", &TField::DisplayLabel, &TField::SetDisplayLabel)
            .Integer("DisplayWidth", [](const TField& F) { return F.DisplayWidth(); },
                     &TField::SetDisplayWidth, 0)
            .NoDefault()
            .Enum("FieldKind", &TField::FieldKind, &TField::SetFieldKind,
                  {"fkData", "fkCalculated", "fkLookup"}, fkData)
            .String("FieldName", &TField::FieldName, &TField::SetFieldName)
            .String("KeyFields", &TField::KeyFields, &TField::SetKeyFields)
            .Component("LookupDataSet", &TField::LookupDataSet, &TField::SetLookupDataSet)
            .String("LookupKeyFields", &TField::LookupKeyFields, &TField::SetLookupKeyFields)
            .String("LookupResultField", &TField::LookupResultField, &TField::SetLookupResultField)
            .Boolean("ReadOnly", &TField::ReadOnly, &TField::SetReadOnly, false)
            .Boolean("Required", &TField::Required, &TField::SetRequired, false)
            .Integer("Size", &TField::Size, &TField::SetSize, 0)
            .Boolean("Visible", &TField::Visible, &TField::SetVisible, true)
            .Event("OnChange").Event("OnGetText").Event("OnSetText").Event("OnValidate")
            .Build();
    return Info;
}

}  // namespace host
