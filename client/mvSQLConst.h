// The messages of the components: every text they put into an exception, by name, kept in one
// table so that it can be translated without touching the code. Applications may use the same
// texts. Placeholders follow host::Format: %s a text, %d a decimal integer, in order.
#pragma once

namespace mvSQLConst {

extern const char* const SNotEdit;
extern const char* const SFieldReadOnly;
extern const char* const SFieldRequired;
extern const char* const STransactActive;
extern const char* const STransactInActive;
extern const char* const SRecursiveDataLink;
extern const char* const SUnableToResolveName;
extern const char* const SAsyncOpenError;
extern const char* const SSortFieldError;
extern const char* const SFieldUndefinedType;
extern const char* const SFieldUnsupportedType;
extern const char* const SParamNotFound;
extern const char* const SInvalidVersion;
extern const char* const SParameterTooBig;
extern const char* const SUpdateFailed;
extern const char* const STextTrue;
extern const char* const STextFalse;
extern const char* const SUnknownUserId;
extern const char* const SWrongPassword;
extern const char* const SNoConnection;
extern const char* const SUndefinedSQLServer;
extern const char* const SNoStatement;
extern const char* const SSQLError;
extern const char* const SConnectionLost;
extern const char* const SBookmarkNotFound;

}  // namespace mvSQLConst
