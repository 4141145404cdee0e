// TSQLUpdate: filling a statement's parameters from the record being posted, running it in
// the kind's private query, and keeping the posted BLOB values in the record.
#include "components/SQLUpdate.h"

#include "components/Rowfeed.h"
#include "host/classes/Stream.h"
#include "host/classes/TypInfo.h"
#include "host/db/DBError.h"
#include "host/db/Field.h"
#include "host/sysutils/Strings.h"

#include <string>

namespace rowfeed {

namespace {

constexpr const char* SNoDataSet = "The update object has no query to take its records from";

// The field name a parameter names, and whether it asks for the field's old value.
std::string FieldNameOf(const std::string& ParamName, bool* WantOld = nullptr) {
    const bool Old = ParamName.size() >= 4 && host::SameText(ParamName.substr(0, 4), "OLD_");
    if (WantOld)
        *WantOld = Old;
    return Old ? ParamName.substr(4) : ParamName;
}

// The parameter becomes ftVarBytes and keeps its value (changing the type alone clears it).
void MakeVarBytes(TParam& P) {
    if (P.IsNull()) {
        P.SetDataType(ftVarBytes);
        P.Clear();
        return;
    }
    const std::string Bytes = P.GetAsVariant().AsString();
    host::TMemoryStream Stream;
    Stream.WriteBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
    P.LoadFromStream(Stream, ftVarBytes);
}

std::size_t KindIndex(int Index) {
    if (Index < 0 || Index > 2)
        host::DatabaseError("No update statement of index " + std::to_string(Index), nullptr);
    return static_cast<std::size_t>(Index);
}

}  // namespace

TSQLUpdate::TSQLUpdate(host::TComponent* AOwner) : host::TComponent(AOwner) {
    for (auto& Text : FSQLText)
        Text = std::make_unique<host::TStringList>();
}

TSQLUpdate::~TSQLUpdate() {
    if (FDataSet && FDataSet->UpdateObject() == this)
        FDataSet->SetUpdateObject(nullptr);
}

const host::TClassInfo& TSQLUpdate::StaticClassInfo() {
    // Setting a statement property assigns into its list, as SetSQLIndex does.
    static const host::TClassInfo Info =
        host::TClassBuilder<TSQLUpdate>("TSQLUpdate", &host::TComponent::StaticClassInfo())
            .Strings("ModifySQL", &TSQLUpdate::ModifySQL)
            .Strings("InsertSQL", &TSQLUpdate::InsertSQL)
            .Strings("DeleteSQL", &TSQLUpdate::DeleteSQL)
            .Build();
    return Info;
}

host::TStrings* TSQLUpdate::GetSQL(host::TUpdateKind UpdateKind) const { return GetSQLIndex(UpdateKind); }

void TSQLUpdate::SetSQL(host::TUpdateKind UpdateKind, const host::TStrings* Value) {
    SetSQLIndex(UpdateKind, Value);
}

host::TStrings* TSQLUpdate::GetSQLIndex(int Index) const { return FSQLText[KindIndex(Index)].get(); }

void TSQLUpdate::SetSQLIndex(int Index, const host::TStrings* Value) { FSQLText[KindIndex(Index)]->Assign(Value); }

TRowfeed& TSQLUpdate::DataSetOrError() const {
    if (!FDataSet)
        host::DatabaseError(SNoDataSet, this);
    return *FDataSet;
}

TRowfeed* TSQLUpdate::GetQuery(host::TUpdateKind UpdateKind) {
    const std::size_t K = KindIndex(UpdateKind);
    if (!FQueries[K]) {
        TRowfeed& DataSet = DataSetOrError();
        auto* Q = new TRowfeed(this);   // owned through the component tree
        FQueries[K] = Q;
        Q->SetSQL(FSQLText[K].get());
        Q->SetSQLServer(DataSet.DataBaseName());
    }
    return FQueries[K];
}

void TSQLUpdate::SQLChanged(host::TObject* Sender) {
    for (std::size_t K = 0; K < FSQLText.size(); ++K) {
        if (Sender != FSQLText[K].get() || !FQueries[K])
            continue;
        FQueries[K]->Params()->Clear();
        FQueries[K]->SetSQL(FSQLText[K].get());
    }
}

// A parameter that names no field keeps its value, so that an application can give it one
// through GetQuery. A field given no new value in this edit is written with its old one.
void TSQLUpdate::SetParams(host::TUpdateKind UpdateKind) {
    if (!FDataSet)
        return;
    TParams& Params = *GetQuery(UpdateKind)->Params();
    for (int I = 0; I < Params.Count(); ++I) {
        TParam& P = Params.GetParam(I);
        bool WantOld = false;
        host::TField* Field = FDataSet->FindField(FieldNameOf(P.Name(), &WantOld));
        if (!Field)
            continue;
        if (WantOld) {
            P.AssignFieldValue(Field, Field->OldValue());
            continue;
        }
        host::Variant Value = Field->NewValue();
        if (Value.IsEmpty())
            Value = Field->OldValue();
        P.AssignFieldValue(Field, Value);
        if (Field->FieldKind() == host::fkData && Field->FieldNo() >= 1 &&
            FDataSet->ColumnType(Field->FieldNo()) == mvSQLdb::SQLVARBINARY)
            MakeVarBytes(P);
    }
}

void TSQLUpdate::ExecSQL(host::TUpdateKind UpdateKind) {
    TRowfeed& DataSet = DataSetOrError();
    TRowfeed& Q = *GetQuery(UpdateKind);
    Q.InternalExecSQL(qtSQLUpdate);
    if (Q.RowsAffected() == 0)
        DataSet.ReportNoRowAffected();
}

void TSQLUpdate::Apply(host::TUpdateKind UpdateKind) {
    SetParams(UpdateKind);
    ExecSQL(UpdateKind);
    if (UpdateKind != host::ukDelete)
        StoreBlobValues(UpdateKind);
}

// What was written is what the record now holds. Only the markers of new values count: an
// :OLD_ marker's value is the one the server no longer has, and the record would show it.
void TSQLUpdate::StoreBlobValues(host::TUpdateKind UpdateKind) {
    host::TRecordBuffer Rec = nullptr;
    if (!FDataSet || !FDataSet->GetStateRecordBuffer(Rec))
        return;
    const TParams& Params = *GetQuery(UpdateKind)->Params();
    for (int I = 0; I < Params.Count(); ++I) {
        const TParam& P = Params.GetParam(I);
        bool WantOld = false;
        const host::TField* Field = FDataSet->FindField(FieldNameOf(P.Name(), &WantOld));
        if (!WantOld && Field && (Field->DataType() == host::ftBlob || Field->DataType() == host::ftMemo))
            FDataSet->WriteBlobCache(Field, Rec, P.IsNull() ? std::string() : P.GetAsString());
    }
}

void TSQLUpdate::Close() {
    for (TRowfeed* Q : FQueries)
        if (Q)
            Q->Close();
}

}  // namespace rowfeed
