// TRowfeed: the statements generated from UpdateParams for a posted edit, insert or delete,
// and running one of them on the connection.
//
// The names of UpdateParams go into the text exactly as written. Each value reaches the
// statement as a parameter: :name takes the field's new value, :OLD_name its value as read,
// both filled from this query's current record through a data source bound to it.
#include "components/Rowfeed.h"

#include "client/mvSQLConst.h"
#include "components/UpdateParams.h"
#include "components/mvFieldList.h"
#include "host/db/DBError.h"
#include "host/db/DataSource.h"
#include "host/db/Field.h"
#include "host/sysutils/Exceptions.h"

namespace rowfeed {

namespace {

std::unique_ptr<host::TStringList> NewLines() { return std::make_unique<host::TStringList>(); }

}  // namespace

bool TRowfeed::FieldChanged(const std::string& Name) const {
    const host::TField* Field = FindField(Name);
    return Field && Field->OldValue() != Field->NewValue();
}

std::unique_ptr<host::TStringList> TRowfeed::BuildInsertSQL(const std::string& Table) const {
    auto Lines = NewLines();
    const host::TStringList& Fields = *FUpdateParams->UpdateFields();
    const int Count = Fields.Count();
    if (Count == 0)
        return Lines;
    for (int I = 0; I < Count; ++I)
        Lines->Add((I == 0 ? "insert into " + Table + " (" : ", ") + Fields[I] +
                   (I == Count - 1 ? ")" : ""));
    for (int I = 0; I < Count; ++I)
        Lines->Add(std::string(I == 0 ? "Values(:" : ", :") + Fields[I] + (I == Count - 1 ? ")" : ""));
    return Lines;
}

// Only the update fields that changed are set; none changed gives no statement.
std::unique_ptr<host::TStringList> TRowfeed::BuildUpdateSQL(const std::string& Table) const {
    auto Lines = NewLines();
    const host::TStringList& Fields = *FUpdateParams->UpdateFields();
    for (int I = 0; I < Fields.Count(); ++I) {
        const std::string Name = Fields[I];
        if (!FieldChanged(Name))
            continue;
        Lines->Add((Lines->Count() == 0 ? "update " + Table + " set " : ", ") + Name +
                   "=:" + Name);
    }
    return Lines;
}

std::unique_ptr<host::TStringList> TRowfeed::BuildDeleteSQL(const std::string& Table) const {
    auto Lines = NewLines();
    Lines->Add("delete from " + Table);
    return Lines;
}

// The row is found again by the old values of the key fields, of the changed update fields
// as well, or of every update field, as UpdateMode says.
std::unique_ptr<host::TStringList> TRowfeed::BuildWhereClause() const {
    auto Lines = NewLines();
    Lines->Add("where ");
    bool First = true;
    auto AddCondition = [&](const std::string& Name) {
        // The server cannot compare text and image values; such a field never finds a row.
        if (const host::TField* Field = FindField(Name); Field && Field->IsBlob())
            return;
        Lines->Add((First ? "" : "and ") + Name + "=:OLD_" + Name);
        First = false;
    };
    const host::TStringList& Keys = *FUpdateParams->KeyFields();
    const host::TStringList& Fields = *FUpdateParams->UpdateFields();
    if (FUpdateParams->UpdateMode() != upWhereAll)
        for (int I = 0; I < Keys.Count(); ++I)
            AddCondition(Keys[I]);
    for (int I = 0; I < Fields.Count(); ++I) {
        const std::string Name = Fields[I];
        switch (FUpdateParams->UpdateMode()) {
        case upWhereAll: AddCondition(Name); break;
        case upWhereChanged:
            if (Keys.IndexOf(Name) < 0 && FieldChanged(Name))
                AddCondition(Name);
            break;
        case upWhereKeyOnly: break;
        }
    }
    return Lines;
}

// Without a TableName the statements write to the one table of the SQL text's FROM list; a
// text that names none, or several, cannot say which table to write to.
std::string TRowfeed::UpdateTableName() const {
    if (!FUpdateParams->TableName().empty())
        return FUpdateParams->TableName();
    const TFromList From = ScanFromList(FlattenSQL(FSQL->Text()), this);
    if (From.Items.size() != 1)
        host::DatabaseError(mvSQLConst::SUnableToResolveName, this);
    return From.Items.front().TableName;
}

void TRowfeed::InternalUpdate(host::TUpdateKind UpdateKind) {
    if (!FUpdateParams)
        host::DatabaseError("The query has no update parameters to write its changes with", this);
    const std::string Table = UpdateTableName();
    // The data source outlives the statement's query that links to it.
    auto Source = std::make_unique<host::TDataSource>(nullptr);
    Source->SetDataSet(this);
    auto Q = std::make_unique<TRowfeed>(nullptr);
    Q->SetSQLServer(FSQLServer);
    std::unique_ptr<host::TStringList> Lines = UpdateKind == host::ukModify   ? BuildUpdateSQL(Table)
                                               : UpdateKind == host::ukInsert ? BuildInsertSQL(Table)
                                                                              : BuildDeleteSQL(Table);
    if (Lines->Count() == 0)
        return;
    if (UpdateKind != host::ukInsert)
        Lines->AddStrings(*BuildWhereClause());
    Q->SetSQL(Lines.get());
    Q->SetDataSource(Source.get());
    Q->InternalExecSQL(qtSQLUpdate);
    const int Affected = Q->RowsAffected();
    // The statement's process goes back to the connection before any handler runs.
    Q.reset();
    if (Affected == 0)
        ReportNoRowAffected();
}

// The error handed to OnUpdateError is the handler's to look at; it is not raised.
void TRowfeed::ReportNoRowAffected() {
    if (OnUpdateError) {
        host::TDataAction Action = host::daFail;
        host::EDatabaseError E(mvSQLConst::SUpdateFailed);
        OnUpdateError(*this, E, Action);
        if (Action == host::daAbort)
            host::Abort();
    }
    host::DatabaseError(mvSQLConst::SUpdateFailed, this);
}

}  // namespace rowfeed
