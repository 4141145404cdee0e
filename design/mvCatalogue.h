// Reading the server's catalogue for the design-time builders: the user tables of the
// connection's database and the columns of one of them, in the server's order. The
// statements are those a SQL Server of DB-Library's defaults answers (a double-quoted "U" is
// a string there).
//
// TmvCatalogueLink is what a builder dialog holds while it is open: its catalogue query,
// owned by the dialog, and the connection's former Connected state, restored on Close.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {
class TComponent;
}

namespace rowfeed {

class TRowfeed;
class TSQLServer;

std::string TablesSQL();
// The table name goes in as a string literal, its quotes doubled.
std::string ColumnsSQL(std::string_view Table);

// Runs SQL on Query and gives the first column of every row, in row order, as text; the
// query is closed afterwards, also when reading fails.
std::vector<std::string> ReadFirstColumn(TRowfeed& Query, const std::string& SQL);

class TmvCatalogueLink {
public:
    TmvCatalogueLink() = default;
    ~TmvCatalogueLink();
    TmvCatalogueLink(const TmvCatalogueLink&) = delete;
    TmvCatalogueLink& operator=(const TmvCatalogueLink&) = delete;

    // Creates the catalogue query, owned by Owner (which must outlive this link, or Close
    // before it goes), with CacheAllRecords set, on Connection.
    // Without a connection raises EDatabaseError "No SQLServer connected to query.". Then
    // remembers whether Connection was connected and opens it.
    void Open(host::TComponent& Owner, TSQLServer* Connection);
    std::vector<std::string> Tables();
    std::vector<std::string> Columns(std::string_view Table);
    // Gives the connection its former state and frees the query; never raises.
    void Close() noexcept;

private:
    TRowfeed& Query();

    TRowfeed* FQuery = nullptr;          // owned by the dialog, freed here
    TSQLServer* FConnection = nullptr;
    bool FWasConnected = false;
};

}  // namespace rowfeed
