// TSQLUpdate: the update object. It supplies the statements with which a query writes back
// a modified, an inserted or a deleted record, in place of the statements the query would
// generate from its UpdateParams. Each statement is written with markers: :name takes the
// field's value as posted, :OLD_name the value it had when the record was read. Each kind
// runs in a private query of its own, created on first use and owned by this object.
#pragma once

#include "host/classes/Component.h"
#include "host/classes/StringList.h"
#include "host/db/DBTypes.h"

#include <array>
#include <memory>

namespace rowfeed {

class TRowfeed;

class TSQLUpdate : public host::TComponent {
public:
    explicit TSQLUpdate(host::TComponent* AOwner);
    ~TSQLUpdate() override;

    static const host::TClassInfo& StaticClassInfo();
    const host::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // The query this object serves, not owned; the query links and unlinks itself through
    // its SetUpdateObject, and setting it here does nothing else.
    TRowfeed* GetDataSet() const noexcept { return FDataSet; }
    void SetDataSet(TRowfeed* Value) noexcept { FDataSet = Value; }

    // The statement of each kind (index 0 modify, 1 insert, 2 delete). Setting copies the
    // lines; a statement query made already keeps its text until SQLChanged.
    host::TStrings* GetSQL(host::TUpdateKind UpdateKind) const;
    void SetSQL(host::TUpdateKind UpdateKind, const host::TStrings* Value);
    host::TStrings* GetSQLIndex(int Index) const;
    void SetSQLIndex(int Index, const host::TStrings* Value);
    host::TStrings* ModifySQL() const { return GetSQLIndex(0); }
    host::TStrings* InsertSQL() const { return GetSQLIndex(1); }
    host::TStrings* DeleteSQL() const { return GetSQLIndex(2); }

    // The private query of a kind, made on first use with the statement's text and the
    // dataset's connection. Its parameters may be given values beforehand: those that
    // name no field of the dataset keep them.
    TRowfeed* GetQuery(host::TUpdateKind UpdateKind);
    // Sender is one of the statement lists: its query, if made, takes the list's text anew.
    void SQLChanged(host::TObject* Sender);
    // Fills the statement's parameters from the dataset's current record.
    void SetParams(host::TUpdateKind UpdateKind);
    // Runs the statement; one that changes no row is SUpdateFailed, or what the dataset's
    // OnUpdateError decides.
    void ExecSQL(host::TUpdateKind UpdateKind);
    // SetParams and ExecSQL; then, for a modify or an insert, the posted BLOB and memo
    // values become the record's cached values.
    void Apply(host::TUpdateKind UpdateKind);
    void Close();

private:
    void StoreBlobValues(host::TUpdateKind UpdateKind);
    TRowfeed& DataSetOrError() const;

    TRowfeed* FDataSet = nullptr;                          // not owned
    std::array<TRowfeed*, 3> FQueries{};                   // owned as components
    std::array<std::unique_ptr<host::TStringList>, 3> FSQLText;
};

}  // namespace rowfeed
