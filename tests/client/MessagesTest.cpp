// The message table: applications and translations rely on every text as it stands.
#include "client/mvSQLConst.h"

#include <gtest/gtest.h>

#include <string>

using namespace mvSQLConst;

namespace {

// One row of the table: the constant's name for the failure report, the text the program really
// uses, and a second copy written out here, so that an edit to the constant alone shows up as a
// difference.
struct MessageCase {
    const char* Name;
    const char* Text;
    const char* Expected;
};

// A message added to the constants is checked only once it has a row here. The %s and %d marks are
// part of the comparison, since their order and type must suit the arguments that callers format
// in: SSQLError takes a number first, then a string.
const MessageCase Cases[] = {
    {"SNotEdit", SNotEdit, "Dataset not in edit mode."},
    {"SFieldReadOnly", SFieldReadOnly, "Field '%s' is read-only"},
    {"SFieldRequired", SFieldRequired, "Field '%s' is required"},
    {"STransactActive", STransactActive,
     "Transaction already started. Must Commit or Rollback before starting new transaction."},
    {"STransactInActive", STransactInActive, "No transaction active."},
    {"SRecursiveDataLink", SRecursiveDataLink, "Recursive datalinks not allowed"},
    {"SUnableToResolveName", SUnableToResolveName, "Unable to resolve table name from querystring"},
    {"SAsyncOpenError", SAsyncOpenError, "Can not do a async open with CacheAllRecords=True"},
    {"SSortFieldError", SSortFieldError, "Only fully cached record sets can be sorted"},
    {"SFieldUndefinedType", SFieldUndefinedType, "Field '%s' is of undefined type."},
    {"SFieldUnsupportedType", SFieldUnsupportedType, "Field '%s' has an unsupported type."},
    {"SParamNotFound", SParamNotFound, "Parameter '%s' not found."},
    {"SInvalidVersion", SInvalidVersion, "Invalid version"},
    {"SParameterTooBig", SParameterTooBig, "Parameter '%s' too big: %d"},
    {"SUpdateFailed", SUpdateFailed, "Update failed. No rows where affected by transaction."},
    {"STextTrue", STextTrue, "True"},
    {"STextFalse", STextFalse, "False"},
    {"SUnknownUserId", SUnknownUserId, "Server did not accept user id '%s'"},
    {"SWrongPassword", SWrongPassword, "Wrong password"},
    {"SNoConnection", SNoConnection, "Unable to connect to '%s'. Check login parameters"},
    {"SUndefinedSQLServer", SUndefinedSQLServer, "TRowfeed '%s' has no DataBaseName property defined"},
    {"SNoStatement", SNoStatement, "No statement in query"},
    {"SSQLError", SSQLError, "SQL error %d in: %s"},
    {"SConnectionLost", SConnectionLost, "Connection to database lost."},
    {"SBookmarkNotFound", SBookmarkNotFound, "Bookmark not found."},
};

TEST(MessageTable, EveryMessageHasItsText) {
    for (const auto& C : Cases) {
        // Names the row in a failure, as the loop runs the same line for all of them.
        SCOPED_TRACE(C.Name);
        // Making a string of one side compares characters; two plain char pointers would be
        // compared by address.
        EXPECT_EQ(std::string(C.Text), C.Expected);
    }
}

}  // namespace
