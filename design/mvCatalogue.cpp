// The catalogue statements and the reader the builder dialogs share.
#include "design/mvCatalogue.h"

#include "components/SQLServer.h"
#include "host/db/DBError.h"
#include "host/db/Field.h"

namespace rowfeed {

namespace {

// Closes the query on every way out of a read.
struct TCloseQuery {
    TRowfeed& Query;
    // Runs during unwinding as well, where an exception leaving a destructor would end the
    // program; a failure to close is therefore swallowed and the original error carries on.
    ~TCloseQuery() {
        try {
            Query.Close();
        } catch (...) {
        }
    }
};

// A table named O'Brien becomes 'O''Brien', so a quote in the name can't end the literal early.
std::string QuotedName(std::string_view Name) {
    std::string Result = "'";
    for (char C : Name) {
        Result += C;
        if (C == '\'')
            Result += '\'';
    }
    return Result + "'";
}

}  // namespace

std::string TablesSQL() { return "select name from sysobjects where type=\"U\" order by name"; }

std::string ColumnsSQL(std::string_view Table) {
    return "select c.name from syscolumns c join sysobjects o on (o.id=c.id) where o.type=\"U\" and o.name=" +
           QuotedName(Table);
}

std::vector<std::string> ReadFirstColumn(TRowfeed& Query, const std::string& SQL) {
    host::TStringList Text;
    Text.SetText(SQL);
    Query.SetSQL(&Text);
    // Stands before Open, so the query is closed even when opening it fails.
    TCloseQuery Closer{Query};
    Query.Open();
    std::vector<std::string> Values;
    for (; !Query.Eof(); Query.Next())
        Values.push_back(Query.Fields()[0]->AsString());
    return Values;
}

TmvCatalogueLink::~TmvCatalogueLink() { Close(); }

void TmvCatalogueLink::Open(host::TComponent& Owner, TSQLServer* Connection) {
    // Opening again first undoes the earlier Open, restoring that connection and freeing its
    // query.
    Close();
    FQuery = new TRowfeed(&Owner);
    FQuery->SetCacheAllRecords(true);
    FQuery->SetSQLServer(Connection);
    if (!FQuery->DataBaseName())
        host::DatabaseError("No SQLServer connected to query.", nullptr);
    // Recorded only after the check above: if that raises, Close frees the query and touches no
    // connection. The former state has to be read before Connection->Open changes it, and a
    // failure in that last call still leaves Close enough to restore.
    FConnection = Connection;
    FWasConnected = Connection->Connected();
    Connection->Open();
}

TRowfeed& TmvCatalogueLink::Query() {
    if (!FQuery)
        host::DatabaseError("The catalogue is not open", nullptr);
    return *FQuery;
}

// Query() raises when the link isn't open, so neither this nor Columns runs a statement without a
// query.
std::vector<std::string> TmvCatalogueLink::Tables() { return ReadFirstColumn(Query(), TablesSQL()); }

std::vector<std::string> TmvCatalogueLink::Columns(std::string_view Table) {
    return ReadFirstColumn(Query(), ColumnsSQL(Table));
}

// A failure to restore the connection is swallowed so that the query is still freed. Both pointers
// end null, which makes a second Close, such as the destructor's after an explicit one, do
// nothing.
void TmvCatalogueLink::Close() noexcept {
    try {
        if (FConnection)
            FConnection->FSetConnected(FWasConnected);
    } catch (...) {
    }
    FConnection = nullptr;
    delete FQuery;
    FQuery = nullptr;
}

}  // namespace rowfeed
