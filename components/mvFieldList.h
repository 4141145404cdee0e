// The base tables of a query's BLOB and memo fields (TmvFieldList), and the scan of an SQL
// text's FROM list that finds them. READTEXT must name a column as table.column, and a
// result set gives only column names: the query works the table out once per SQL text and
// keeps the answer here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {
class TComponent;
}

namespace rowfeed {

// Names are kept trimmed and cut to this many characters.
inline constexpr std::size_t FieldListNameLength = 30;

class TmvFieldList {
public:
    struct TEntry {
        std::string TableName;
        std::string FieldName;
        std::string Alias;     // the table's alias in the FROM list, or empty
    };

    // Appends an entry; a field may have several, and the first one wins.
    void AddNames(std::string_view FieldName, std::string_view TableName, std::string_view Alias);
    // "table." of the first entry whose field name equals FieldName exactly; "" when none.
    std::string FindTableName(std::string_view FieldName) const;

    int Count() const noexcept { return static_cast<int>(FEntries.size()); }
    const TEntry& Items(int Index) const { return FEntries.at(static_cast<std::size_t>(Index)); }

private:
    std::vector<TEntry> FEntries;
};

// One item of a FROM list.
struct TFromItem {
    std::string TableName;   // empty: the list has no further item
    std::string Alias;
};

// What the scan of an SQL text found: the tables of its FROM list in order, and the text
// before them (through the blank after FROM), where qualified select-list names are looked up.
struct TFromList {
    std::vector<TFromItem> Items;
    std::string SelectPart;
};

// Line feeds and tabs become blanks, carriage returns go, so a text reads the same
// whichever way its lines were broken.
std::string FlattenSQL(std::string_view Text);
// The last FROM of the flattened text, and the items of its list up to the first clause
// that ends it. Raises SUnableToResolveName (EDatabaseError) when there is no FROM after the
// first character, or the list holds no table, naming Component.
TFromList ScanFromList(const std::string& FlatText, const host::TComponent* Component);
// The qualifier written before ".FieldName" in the select part (letter case kept); found is
// false when the field is not written qualified.
bool FindQualifier(const std::string& SelectPart, std::string_view FieldName, std::string& Qualifier);

}  // namespace rowfeed
