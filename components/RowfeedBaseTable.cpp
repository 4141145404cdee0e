// TRowfeed: which base table each BLOB and memo field comes from, so that READTEXT can name
// its column as table.column. BlobTableName, when set, names it for every field; otherwise
// the SQL text's FROM list decides (one table, or the qualifier written in the select list),
// and the server's catalogue answers for the fields that are still open.
#include "components/Rowfeed.h"

#include "client/mvSQLdb.h"
#include "components/ServerErrors.h"
#include "components/mvFieldList.h"
#include "host/db/Field.h"

#include <array>

namespace rowfeed {

namespace {

bool IsBlobOrMemo(const host::TField& Field) {
    return Field.DataType() == host::ftBlob || Field.DataType() == host::ftMemo;
}

// A name inside a quoted literal of the catalogue query: a quote in it is doubled, so it
// cannot end the literal.
std::string Quoted(std::string_view Name) {
    std::string Text = "'";
    for (char C : Name) {
        if (C == '\'')
            Text += '\'';
        Text += C;
    }
    return Text + "'";
}

}  // namespace

std::string TRowfeed::GetFullFieldName(const std::string& FieldName) {
    if (!FBlobTableName.empty())
        return FBlobTableName + "." + FieldName;
    if (!FFieldList)
        BuildFieldList();
    return FFieldList->FindTableName(FieldName) + FieldName;
}

// The list is stored before anything can fail: a build that fails keeps what it found, and
// is not tried again until the SQL text changes.
void TRowfeed::BuildFieldList() {
    FFieldList = std::make_unique<TmvFieldList>();
    const TFromList From = ScanFromList(FlattenSQL(FSQL->Text()), this);
    if (From.Items.size() == 1) {
        for (host::TField* Field : Fields())
            if (IsBlobOrMemo(*Field))
                FFieldList->AddNames(Field->FieldName(), From.Items.front().TableName, "");
        return;
    }
    bool CatalogueNeeded = false;
    for (host::TField* Field : Fields()) {
        if (!IsBlobOrMemo(*Field))
            continue;
        const std::string& Name = Field->FieldName();
        std::string Qualifier;
        if (!FindQualifier(From.SelectPart, Name, Qualifier)) {
            CatalogueNeeded = true;
            continue;
        }
        bool Matched = false;
        for (const TFromItem& Item : From.Items)
            if (Item.Alias == Qualifier || Item.TableName == Qualifier) {
                FFieldList->AddNames(Name, Item.TableName, Item.Alias);
                Matched = true;
            }
        if (!Matched)
            FFieldList->AddNames(Name, Qualifier, "");
    }
    if (CatalogueNeeded)
        AskCatalogue(From);
}

// Every BLOB and memo field is asked for, also those a qualifier resolved: entries found
// earlier come first in the list and win.
void TRowfeed::AskCatalogue(const TFromList& From) {
    using namespace mvSQLdb;
    DBPROCESS* Process = FSQLServer->GetBaseProcess();
    dbfreebuf(Process);
    const auto Add = [Process](const std::string& Piece) { dbcmd(Process, Piece.c_str()); };
    Add("select c.name,o.name from sysobjects o, syscolumns c ");
    Add("where c.id=o.id ");
    Add("and (o.name=" + Quoted(From.Items.front().TableName) + " ");
    for (std::size_t I = 1; I < From.Items.size(); ++I)
        Add("or o.name=" + Quoted(From.Items[I].TableName) + " ");
    Add(") and (");
    bool First = true;
    for (host::TField* Field : Fields())
        if (IsBlobOrMemo(*Field)) {
            Add(std::string(First ? "" : " or ") + "c.name=" + Quoted(Field->FieldName()) + " ");
            First = false;
        }
    Add(")");
    CheckRetCode(dbsqlexec(Process));
    CheckRetCode(dbresults(Process));
    std::array<char, 256> Column{}, Table{};
    dbbind(Process, 1, STRINGBIND, 0, reinterpret_cast<BYTE*>(Column.data()));
    dbbind(Process, 2, STRINGBIND, 0, reinterpret_cast<BYTE*>(Table.data()));
    for (STATUS Row = dbnextrow(Process); Row != NO_MORE_ROWS && Row != FAIL; Row = dbnextrow(Process))
        FFieldList->AddNames(Column.data(), Table.data(), "");
    for (RETCODE R = dbresults(Process); R != NO_MORE_RESULTS && R != FAIL; R = dbresults(Process)) {
    }
}

}  // namespace rowfeed
