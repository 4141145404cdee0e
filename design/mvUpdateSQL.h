// What the update builders make of a choice of table and fields: the three statements of an
// update object, and the values an UpdateParams takes. The builder dialogs and the command
// line both make them here.
//
// New values are markers :F, former values :OLD_F, which the update object fills from the
// record when it runs a statement.
#pragma once

#include "components/UpdateParams.h"

#include <string>
#include <vector>

namespace rowfeed {

struct TmvUpdateSQL {
    std::vector<std::string> InsertSQL;
    std::vector<std::string> ModifySQL;
    std::vector<std::string> DeleteSQL;
};

// Table: the chosen table (empty: none chosen, every statement empty). UpdateFields and
// KeyFields: the chosen fields, each in the table's column order. A key field that is also an
// update field is written once, among the update fields. WhereKeyOnly: the where clause
// compares the key fields; otherwise the update fields. HasColumns: the table has columns to
// choose from (without them no insert or modify statement is written).
TmvUpdateSQL GenerateUpdateSQL(const std::string& Table, const std::vector<std::string>& UpdateFields,
                               const std::vector<std::string>& KeyFields, bool WhereKeyOnly,
                               bool HasColumns = true);

// Stores a choice into UpdateParams: nothing when no table is chosen or no columns were
// listed; otherwise the key fields, the update fields, the table and the mode.
void StoreUpdateChoice(TUpdateParams& UpdateParams, const std::string& Table, bool HasColumns,
                       const std::vector<std::string>& KeyFields,
                       const std::vector<std::string>& UpdateFields, TUpdateMode Mode);

// The columns Names name (without regard to case, as on a server of the default collation),
// in column order and spelled as the columns are. A name that is no column raises
// EDatabaseError "Column NAME not found in table TABLE"; a name given twice counts once.
std::vector<std::string> InColumnOrder(const std::vector<std::string>& Columns,
                                       const std::vector<std::string>& Names, const std::string& Table);

}  // namespace rowfeed
