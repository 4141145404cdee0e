// The dataset framework's own messages. Descendant datasets have their own tables; these
// are the texts the framework raises as EDatabaseError (with the component's name in front
// where one is known, as "Query1: No field named 'X'").
#pragma once

namespace host {

// CheckActive raises this, and SDataSetOpen is its counterpart in CheckInactive.
inline constexpr const char* SDataSetClosed = "The dataset is closed; open it first";
inline constexpr const char* SDataSetOpen = "The dataset is open; close it first";
inline constexpr const char* SDataSetEmpty = "The dataset has no records";
// Raised by CheckCanModify, and also by the base InternalDelete and InternalAddRecord, so a
// descendant that overrides neither reports itself as read-only.
inline constexpr const char* SDataSetReadOnly = "The dataset cannot be modified";
inline constexpr const char* SNotEditing = "The dataset is not being edited";
inline constexpr const char* SNoRecords = "No Records";
inline constexpr const char* SRecordNotFound = "The record is no longer there";
// Texts with %s go through DatabaseErrorFmt, whose arguments must match the placeholders in number
// and order.
inline constexpr const char* SFieldNotFound = "No field named '%s'";
inline constexpr const char* SDuplicateFieldName = "A field named '%s' already exists";
inline constexpr const char* SFieldRequired = "Field '%s' needs a value";
inline constexpr const char* SFieldReadOnly = "Field '%s' cannot be changed";
// Three arguments in this order: field name, the field's own type, the column's type.
inline constexpr const char* SFieldTypeMismatch = "Field '%s' is of type %s but its column is of type %s";
inline constexpr const char* SInvalidFieldSize = "That size is not possible for this field";
inline constexpr const char* SFieldAccessError = "Field '%s' cannot be read or written as %s";
// Four arguments: the offending value comes first, then the field name, then the lower and upper
// bounds.
inline constexpr const char* SFieldRangeError = "%s is outside the range of field '%s' (%s to %s)";
inline constexpr const char* SInvalidIntegerValue = "'%s' is not a whole number (field '%s')";
inline constexpr const char* SInvalidFloatValue = "'%s' is not a number (field '%s')";
inline constexpr const char* SInvalidBoolValue = "'%s' is neither true nor false (field '%s')";
inline constexpr const char* SInvalidDateValue = "'%s' is not a date or time (field '%s')";
inline constexpr const char* SDataSetMissing = "Field '%s' belongs to no dataset";
inline constexpr const char* SFieldIndexError = "No field at that position";
inline constexpr const char* SLookupInfoError =
    "Lookup field '%s' lacks its lookup dataset, key fields or result field";
inline constexpr const char* SCircularDataLink = "These data links would form a circle";
inline constexpr const char* SNotBlobField = "Field '%s' does not hold BLOB values";
// The dataset's name is an argument here and is also put in front, so a dataset called Query1
// gives "Query1: Dataset 'Query1' offers no BLOB streams".
inline constexpr const char* SNoBlobStream = "Dataset '%s' offers no BLOB streams";
inline constexpr const char* SUnknownFieldType = "Field '%s' is of a type without a field class";
// The name in front of this one is that of the link's present data source, since a link is not a
// component.
inline constexpr const char* SDataSourceFixed = "The data source of this link cannot be changed";
// Not an error text but a pair of words, the true one first, separated by a semicolon.
inline constexpr const char* STextTrueFalse = "True;False";

}  // namespace host
