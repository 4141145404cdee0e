// The published properties of the framework's components, in published order, for stored
// forms and the design-time editors.
#include "host/classes/TypInfo.h"
#include "host/db/DataSet.h"
#include "host/db/DataSource.h"
#include "host/db/Field.h"
#include "host/db/FieldKinds.h"

namespace host {

// Each StaticClassInfo in these classes works the same way. A function-local static is built on
// the first call, once even with several threads, and later calls return the same object. The
// initialiser asks the parent class for its description, so parents are built before children
// whatever the link order. The chained calls add the properties and events in published order, so
// moving a line changes that order. The last argument of a simple property is its default.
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

// DataSet is published as a reference to another component and so takes no default value, unlike
// the two flags around it, which both default to true.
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

// The properties listed here reach every field kind below through the parent link. A kind lists a
// property again only where it needs its own accessors or another default, as several do with
// Size.
const TClassInfo& TField::StaticClassInfo() {
    // NoDefault names no property: it applies to DisplayWidth, added just before it, so the two
    // must stay together. The names given for FieldKind stand for the enumerators by position and
    // must follow the order of the enum.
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

// --- The field kinds ----------------------------------------------------------------------

const TClassInfo& TStringField::StaticClassInfo() {
    // Size is listed again because the default differs: 20 here, as set by the constructor,
    // against 0 in TField.
    static const TClassInfo Info =
        TClassBuilder<TStringField>("TStringField", &TField::StaticClassInfo())
            .Integer("Size", &TStringField::Size, &TStringField::SetSize, 20)
            .Build();
    return Info;
}

// Holds what the integer, floating and BCD kinds have in common. It serves as a parent only and is
// not passed to RegisterClasses.
const TClassInfo& TNumericField::StaticClassInfo() {
    static const TClassInfo Info =
        TClassBuilder<TNumericField>("TNumericField", &TField::StaticClassInfo())
            .String("DisplayFormat", &TNumericField::DisplayFormat, &TNumericField::SetDisplayFormat)
            .Build();
    return Info;
}

// The zero defaults agree with TIntegerField::CheckRange, which reads two zeros as no limits
// beyond those of the type.
const TClassInfo& TIntegerField::StaticClassInfo() {
    static const TClassInfo Info =
        TClassBuilder<TIntegerField>("TIntegerField", &TNumericField::StaticClassInfo())
            .Integer("MaxValue", &TIntegerField::MaxValue, &TIntegerField::SetMaxValue, 0)
            .Integer("MinValue", &TIntegerField::MinValue, &TIntegerField::SetMinValue, 0)
            .Build();
    return Info;
}

// Adds no property of its own. The separate description still matters, since it gives the class
// its own name and its own entry in RegisterDBClasses.
const TClassInfo& TSmallintField::StaticClassInfo() {
    static const TClassInfo Info =
        TClassBuilder<TSmallintField>("TSmallintField", &TIntegerField::StaticClassInfo())
            .Build();
    return Info;
}

// MinValue and MaxValue come from TIntegerField; the unsigned range is set in the constructor and
// is not a published property.
const TClassInfo& TWordField::StaticClassInfo() {
    static const TClassInfo Info =
        TClassBuilder<TWordField>("TWordField", &TIntegerField::StaticClassInfo())
            .Build();
    return Info;
}

// Descends from TIntegerField, so the two limits are published for it as well.
const TClassInfo& TAutoIncField::StaticClassInfo() {
    static const TClassInfo Info =
        TClassBuilder<TAutoIncField>("TAutoIncField", &TIntegerField::StaticClassInfo())
            .Build();
    return Info;
}

// Inherits the limits from TIntegerField even though its values are 64 bits wide.
const TClassInfo& TLargeintField::StaticClassInfo() {
    static const TClassInfo Info =
        TClassBuilder<TLargeintField>("TLargeintField", &TIntegerField::StaticClassInfo())
            .Build();
    return Info;
}

// The Currency property is read through IsCurrency but written through SetCurrency. The Precision
// default of 15 is also the point from which TFloatField::GetAsString uses the general conversion,
// so a field left at the default is not rounded to fewer digits.
const TClassInfo& TFloatField::StaticClassInfo() {
    static const TClassInfo Info =
        TClassBuilder<TFloatField>("TFloatField", &TNumericField::StaticClassInfo())
            .Boolean("Currency", &TFloatField::IsCurrency, &TFloatField::SetCurrency, false)
            .Float("MaxValue", &TFloatField::MaxValue, &TFloatField::SetMaxValue, 0)
            .Float("MinValue", &TFloatField::MinValue, &TFloatField::SetMinValue, 0)
            .Integer("Precision", &TFloatField::Precision, &TFloatField::SetPrecision, 15)
            .Build();
    return Info;
}

// The inherited Currency entry keeps its default of false, while the constructor of this class
// sets the property to true. A new field of this kind therefore differs from the published
// default.
const TClassInfo& TCurrencyField::StaticClassInfo() {
    static const TClassInfo Info =
        TClassBuilder<TCurrencyField>("TCurrencyField", &TFloatField::StaticClassInfo())
            .Build();
    return Info;
}

// Size is listed again with default 4, the value the constructor sets; CheckTypeSize accepts 0 to
// 32.
const TClassInfo& TBCDField::StaticClassInfo() {
    static const TClassInfo Info =
        TClassBuilder<TBCDField>("TBCDField", &TNumericField::StaticClassInfo())
            .Integer("Precision", &TBCDField::Precision, &TBCDField::SetPrecision, 0)
            .Integer("Size", &TBCDField::Size, &TBCDField::SetSize, 4)
            .Build();
    return Info;
}

// The parent is TNumericField and not TBCDField, so Precision and Size have to be listed here too.
// A change to the entries of TBCDField does not carry over.
const TClassInfo& TFMTBCDField::StaticClassInfo() {
    static const TClassInfo Info =
        TClassBuilder<TFMTBCDField>("TFMTBCDField", &TNumericField::StaticClassInfo())
            .Integer("Precision", &TFMTBCDField::Precision, &TFMTBCDField::SetPrecision, 0)
            .Integer("Size", &TFMTBCDField::Size, &TFMTBCDField::SetSize, 4)
            .Build();
    return Info;
}

// Inherits the Size entry of TStringField with its default of 20, while the constructor sets 36,
// the only size that CheckTypeSize accepts.
const TClassInfo& TGuidField::StaticClassInfo() {
    static const TClassInfo Info =
        TClassBuilder<TGuidField>("TGuidField", &TStringField::StaticClassInfo())
            .Build();
    return Info;
}

// The default holds both texts in one string, the true text before the semicolon and the false
// text after it; SetDisplayValues splits it.
const TClassInfo& TBooleanField::StaticClassInfo() {
    static const TClassInfo Info =
        TClassBuilder<TBooleanField>("TBooleanField", &TField::StaticClassInfo())
            .String("DisplayValues", &TBooleanField::DisplayValues, &TBooleanField::SetDisplayValues, "True;False")
            .Build();
    return Info;
}

// DisplayFormat is declared separately from the one in TNumericField, because the two classes meet
// only at TField.
const TClassInfo& TDateTimeField::StaticClassInfo() {
    static const TClassInfo Info =
        TClassBuilder<TDateTimeField>("TDateTimeField", &TField::StaticClassInfo())
            .String("DisplayFormat", &TDateTimeField::DisplayFormat, &TDateTimeField::SetDisplayFormat)
            .Build();
    return Info;
}

// DisplayFormat comes from TDateTimeField.
const TClassInfo& TDateField::StaticClassInfo() {
    static const TClassInfo Info =
        TClassBuilder<TDateField>("TDateField", &TDateTimeField::StaticClassInfo())
            .Build();
    return Info;
}

// A sibling of TDateField, not a child of it; both take DisplayFormat from TDateTimeField.
const TClassInfo& TTimeField::StaticClassInfo() {
    static const TClassInfo Info =
        TClassBuilder<TTimeField>("TTimeField", &TDateTimeField::StaticClassInfo())
            .Build();
    return Info;
}

// Common parent of the two byte-array kinds and, like TNumericField, not registered itself.
const TClassInfo& TBinaryField::StaticClassInfo() {
    static const TClassInfo Info =
        TClassBuilder<TBinaryField>("TBinaryField", &TField::StaticClassInfo())
            .Build();
    return Info;
}

// Replaces the Size default of 0 from TField with 16.
const TClassInfo& TBytesField::StaticClassInfo() {
    static const TClassInfo Info =
        TClassBuilder<TBytesField>("TBytesField", &TBinaryField::StaticClassInfo())
            .Integer("Size", &TBytesField::Size, &TBytesField::SetSize, 16)
            .Build();
    return Info;
}

// Repeats the Size entry because TBytesField is a sibling and not the parent; the two defaults are
// independent.
const TClassInfo& TVarBytesField::StaticClassInfo() {
    static const TClassInfo Info =
        TClassBuilder<TVarBytesField>("TVarBytesField", &TBinaryField::StaticClassInfo())
            .Integer("Size", &TVarBytesField::Size, &TVarBytesField::SetSize, 16)
            .Build();
    return Info;
}

// Keeps the Size entry of TField with its default of 0.
const TClassInfo& TBlobField::StaticClassInfo() {
    static const TClassInfo Info =
        TClassBuilder<TBlobField>("TBlobField", &TField::StaticClassInfo())
            .Build();
    return Info;
}

// Linked to TBlobField, so a property added there would appear here and in TGraphicField as well.
const TClassInfo& TMemoField::StaticClassInfo() {
    static const TClassInfo Info =
        TClassBuilder<TMemoField>("TMemoField", &TBlobField::StaticClassInfo())
            .Build();
    return Info;
}

// Shares its parent with TMemoField and adds nothing to it.
const TClassInfo& TGraphicField::StaticClassInfo() {
    static const TClassInfo Info =
        TClassBuilder<TGraphicField>("TGraphicField", &TBlobField::StaticClassInfo())
            .Build();
    return Info;
}

// Taking each address calls the function, so all these descriptions are built here along with
// their parents. They are statics, so the pointers handed over stay valid while the program runs.
// TDataSet, TField, TNumericField and TBinaryField are left out and enter only as parents. A new
// field kind needs both its own StaticClassInfo and a line in this list.
void RegisterDBClasses() {
    RegisterClasses({&TDataSource::StaticClassInfo(),
                     &TStringField::StaticClassInfo(),
                     &TIntegerField::StaticClassInfo(),
                     &TSmallintField::StaticClassInfo(),
                     &TWordField::StaticClassInfo(),
                     &TAutoIncField::StaticClassInfo(),
                     &TLargeintField::StaticClassInfo(),
                     &TFloatField::StaticClassInfo(),
                     &TCurrencyField::StaticClassInfo(),
                     &TBCDField::StaticClassInfo(),
                     &TFMTBCDField::StaticClassInfo(),
                     &TGuidField::StaticClassInfo(),
                     &TBooleanField::StaticClassInfo(),
                     &TDateTimeField::StaticClassInfo(),
                     &TDateField::StaticClassInfo(),
                     &TTimeField::StaticClassInfo(),
                     &TBytesField::StaticClassInfo(),
                     &TVarBytesField::StaticClassInfo(),
                     &TBlobField::StaticClassInfo(),
                     &TMemoField::StaticClassInfo(),
                     &TGraphicField::StaticClassInfo()});
}

}  // namespace host
