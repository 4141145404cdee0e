// The texts of the message table. A translation replaces this file only.
#include "client/mvSQLConst.h"

namespace mvSQLConst {

// Defines the message pointers as constants aimed at string literals, so they are set before any
// dynamic initialization runs and nothing has to free them. A const pointer at namespace scope has
// internal linkage by default; the extern declarations in the included header are what let other
// files link to these names.
const char* const SNotEdit = "Dataset not in edit mode.";
const char* const SFieldReadOnly = "Field '%s' is read-only";
const char* const SFieldRequired = "Field '%s' is required";
const char* const STransactActive =
    "Transaction already started. Must Commit or Rollback before starting new transaction.";
const char* const STransactInActive = "No transaction active.";
const char* const SRecursiveDataLink = "Recursive datalinks not allowed";
const char* const SUnableToResolveName = "Unable to resolve table name from querystring";
const char* const SAsyncOpenError = "Can not do a async open with CacheAllRecords=True";
const char* const SSortFieldError = "Only fully cached record sets can be sorted";
const char* const SFieldUndefinedType = "Field '%s' is of undefined type.";
const char* const SFieldUnsupportedType = "Field '%s' has an unsupported type.";
const char* const SParamNotFound = "Parameter '%s' not found.";
const char* const SInvalidVersion = "Invalid version";
// The text argument comes first, then the integer: "Id" and 300 give "Parameter 'Id' too big:
// 300".
const char* const SParameterTooBig = "Parameter '%s' too big: %d";
const char* const SUpdateFailed = "Update failed. No rows where affected by transaction.";
const char* const STextTrue = "True";
const char* const STextFalse = "False";
const char* const SUnknownUserId = "Server did not accept user id '%s'";
const char* const SWrongPassword = "Wrong password";
const char* const SNoConnection = "Unable to connect to '%s'. Check login parameters";
const char* const SUndefinedSQLServer = "TRowfeed '%s' has no DataBaseName property defined";
const char* const SNoStatement = "No statement in query";
// The integer comes first, the reverse of SParameterTooBig, and a translation must keep that order
// because arguments are matched by position: 5 and "select 1" give "SQL error 5 in: select 1".
const char* const SSQLError = "SQL error %d in: %s";
const char* const SConnectionLost = "Connection to database lost.";
const char* const SBookmarkNotFound = "Bookmark not found.";

}  // namespace mvSQLConst
