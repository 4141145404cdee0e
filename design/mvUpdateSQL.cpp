// Generating an update object's statements and storing update parameters from a choice.
#include "design/mvUpdateSQL.h"

#include "host/db/DBError.h"
#include "host/sysutils/Strings.h"

#include <algorithm>
#include <iterator>

namespace rowfeed {

namespace {

// Turns a choice of table and fields into statement lines or stored update parameters, without
// touching a dialog or a connection. GenerateUpdateSQL builds one where clause and uses it for
// both modify and delete. InColumnOrder prepares names given by hand: it respells them as the
// columns are, which matters because names are compared here with exact case.
bool Contains(const std::vector<std::string>& List, const std::string& S) {
    return std::find(List.begin(), List.end(), S) != List.end();
}

// "where ", then F=:OLD_F per field, the later ones preceded by "and ".
std::vector<std::string> WhereLines(const std::vector<std::string>& Fields) {
    std::vector<std::string> Lines{"where "};
    for (std::size_t I = 0; I < Fields.size(); ++I)
        Lines.push_back((I ? "and " : "") + Fields[I] + "=:OLD_" + Fields[I]);
    return Lines;
}

// A list of names spread over lines: the first after Head, each further one after ", ",
// ")" after the last.
void AppendList(std::vector<std::string>& Lines, const std::string& Head,
                const std::vector<std::string>& Names, const std::string& Prefix) {
    for (std::size_t I = 0; I < Names.size(); ++I)
        Lines.push_back((I ? ", " + Prefix : Head + Prefix) + Names[I]);
    // Names must not be empty: the bracket would then close an earlier line, or there would be no
    // last line at all. GenerateUpdateSQL checks this before it calls.
    Lines.back() += ")";
}

}  // namespace

TmvUpdateSQL GenerateUpdateSQL(const std::string& Table, const std::vector<std::string>& UpdateFields,
                               const std::vector<std::string>& KeyFields, bool WhereKeyOnly,
                               bool HasColumns) {
    TmvUpdateSQL Result;
    if (Table.empty())
        return Result;
    // Keys that are not update fields as well. With update fields Id and Name and key Id this
    // stays empty, so the insert names Id once.
    std::vector<std::string> KeysOnly;
    for (const auto& K : KeyFields)
        if (!Contains(UpdateFields, K))
            KeysOnly.push_back(K);
    // Takes the full KeyFields, not KeysOnly: a key that is also updated must still be compared by
    // its former value.
    const auto Where = WhereLines(WhereKeyOnly ? KeyFields : UpdateFields);

    if (HasColumns) {
        std::vector<std::string> Names = UpdateFields;
        Names.insert(Names.end(), KeysOnly.begin(), KeysOnly.end());
        if (!Names.empty()) {
            // For table T, update fields Name and City and key Id, the lines are "insert into T
            // (Name", ", City", ", Id)", then "Values(:Name", ", :City", ", :Id)". Both lists come
            // from Names, so columns and values stay paired.
            AppendList(Result.InsertSQL, "insert into " + Table + " (", Names, "");
            AppendList(Result.InsertSQL, "Values(", Names, ":");
        }
        for (std::size_t I = 0; I < UpdateFields.size(); ++I) {
            const auto& F = UpdateFields[I];
            // Continuing the example, this gives "update T set Name=:Name" and ", City=:City".
            // With WhereKeyOnly, "where " and "Id=:OLD_Id" follow.
            Result.ModifySQL.push_back((I ? ", " : "update " + Table + " set ") + F + "=:" + F);
        }
        Result.ModifySQL.insert(Result.ModifySQL.end(), Where.begin(), Where.end());
    }
    Result.DeleteSQL.push_back("delete from " + Table);
    Result.DeleteSQL.insert(Result.DeleteSQL.end(), Where.begin(), Where.end());
    return Result;
}

void StoreUpdateChoice(TUpdateParams& UpdateParams, const std::string& Table, bool HasColumns,
                       const std::vector<std::string>& KeyFields,
                       const std::vector<std::string>& UpdateFields, TUpdateMode Mode) {
    // Returns before anything is changed, so an empty selection cannot wipe the fields stored
    // earlier.
    if (Table.empty() || !HasColumns)
        return;
    auto Fill = [](host::TStrings& List, const std::vector<std::string>& Names) {
        List.BeginUpdate();
        List.Clear();
        for (const auto& N : Names)
            List.Add(N);
        List.EndUpdate();
    };
    Fill(*UpdateParams.KeyFields(), KeyFields);
    Fill(*UpdateParams.UpdateFields(), UpdateFields);
    UpdateParams.SetTableName(Table);
    UpdateParams.SetUpdateMode(Mode);
}

std::vector<std::string> InColumnOrder(const std::vector<std::string>& Columns,
                                       const std::vector<std::string>& Names, const std::string& Table) {
    auto Named = [&](const std::string& Column) {
        return std::any_of(Names.begin(), Names.end(), [&](const std::string& N) { return host::SameText(N, Column); });
    };
    // All names are checked before the result is built, and the first unknown one raises the
    // error.
    for (const auto& N : Names)
        if (std::none_of(Columns.begin(), Columns.end(), [&](const std::string& C) { return host::SameText(N, C); }))
            host::DatabaseError("Column " + N + " not found in table " + Table, nullptr);
    std::vector<std::string> Result;
    // Walking the columns instead of the names gives the order and drops repeats: columns Id,
    // Name, City with names city, ID, id give Id, City.
    std::copy_if(Columns.begin(), Columns.end(), std::back_inserter(Result), Named);
    return Result;
}

}  // namespace rowfeed
