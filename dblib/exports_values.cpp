// The entry points that describe columns and hand out, bind and convert values, and those of
// text and image values.
//
// Where FreeTDS's form of something differs from what the components rely on, it is changed
// here: column types are reported as base tokens (see type_tokens.h), numeric values travel
// in the 19-byte form, bind types and date parts are numbered as Microsoft numbers them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "dblib/date_crack.h"
#include "dblib/entry_points.h"
#include "dblib/handlers.h"
#include "dblib/handles.h"
#include "dblib/numeric.h"
#include "dblib/type_tokens.h"

using namespace mvSQLdb;
namespace ft = rowfeed::dblib::freetds;
namespace dl = rowfeed::dblib;
using dl::native;
using dl::state_of;

namespace {

// Copies at most 30 bytes of a name, never splitting a UTF-8 character.
void copy_name(char (&target)[31], const std::string& name) {
    // A target has 31 bytes, so 30 is the most that leaves room for the terminator.
    std::size_t length = std::min<std::size_t>(name.size(), 30);
    // When the name is cut, name[length] is the first byte dropped. If it is a UTF-8 continuation
    // byte (10xxxxxx), the cut falls inside a character, so the length steps back until the first
    // dropped byte starts one. With 29 ASCII bytes and then a two-byte character, the length goes
    // from 30 to 29 and the whole character is left out.
    if (length < name.size())
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    std::memcpy(target, name.data(), length);
    target[length] = '\0';
}

bool numeric_column(DBPROCESS* process, int column) {
    return dl::is_numeric(ft::column_type(native(process), column));
}

// dbcoltype and dbcollen ask this directly, while dbdata and dbdatlen go by the forms kept in the
// state. Both rest on shown_as_text, so the type reported for a column matches the value handed
// out.
bool text_column(DBPROCESS* process, int column) {
    return dl::shown_as_text(ft::column_type(native(process), column));
}

// A datetimeoffset as 'yyyy-mm-dd hh:mm:ss[.fffffff] +hh:mm' in its own time zone: FreeTDS
// holds it in UTC with the offset beside it, and its own text form drops the offset.
std::string offset_text(const BYTE* value) {
    // Copied out rather than cast, since nothing here guarantees that the bytes are aligned for
    // the structure.
    DBDATETIMEALL v;
    std::memcpy(&v, value, sizeof v);
    constexpr std::int64_t ticks_per_day = 864'000'000'000;
    std::int64_t days = v.Date;
    // Time counts 100 ns ticks and Offset minutes, and a minute is 600,000,000 ticks. At 23:30 UTC
    // with an offset of +120 the sum is 846 + 72 = 918 thousand million ticks, which is past one
    // day: the remainder of 54 thousand million is 01:30, and the date moves on by one.
    std::int64_t ticks = static_cast<std::int64_t>(v.Time) + static_cast<std::int64_t>(v.Offset) * 600'000'000;
    // One step either way is enough, as an offset is shorter than a day.
    if (ticks < 0) { ticks += ticks_per_day; --days; }
    if (ticks >= ticks_per_day) { ticks -= ticks_per_day; ++days; }
    // Only the date parts are taken from here, hence the time of 0; the time of day is worked out
    // from the ticks, which are finer than a datetime can hold.
    const auto p = dl::crack_datetime(static_cast<std::int32_t>(days), 0);
    const int digits = v.Info & 7;
    const std::int64_t seconds = ticks / 10'000'000;
    char text[48];
    int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02lld:%02lld:%02lld", p.year, p.month, p.day,
                          static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                          static_cast<long long>(seconds % 60));
    if (digits > 0) {
        char fraction[16];
        // All seven digits are written with leading zeros first, and the precision of the next
        // format then keeps the leftmost ones. The fraction is thus cut, not rounded: 1,234,567
        // ticks at three digits give ".123".
        std::snprintf(fraction, sizeof fraction, "%07lld", static_cast<long long>(ticks % 10'000'000));
        n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ".%.*s", digits, fraction);
    }
    // The sign is printed on its own and the division done on the absolute value, because an
    // offset of -30 has 0 whole hours and would lose its minus. It comes out as "-00:30".
    const int minutes = v.Offset < 0 ? -v.Offset : v.Offset;
    std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), " %c%02d:%02d", v.Offset < 0 ? '-' : '+',
                  minutes / 60, minutes % 60);
    return text;
}

dl::ValueForm form_of_type(int type) {
    return dl::shown_as_text(type) ? dl::ValueForm::text
           : dl::is_numeric(type)  ? dl::ValueForm::numeric
                                   : dl::ValueForm::as_is;
}

// The forms of all the current result's columns, decided at the first value asked for.
dl::ValueForm decide_value_forms(DBPROCESS* process, dl::ProcessState& state, int column) {
    // An empty list means that nothing has been decided for this result yet. Entries are added in
    // column order, so column c, counted from 1, is at index c - 1.
    auto& forms = state.value_forms;
    if (forms.empty()) {
        for (int c = 1, count = ft::column_count(native(process)); c <= count; ++c)
            forms.push_back(form_of_type(ft::column_type(native(process), c)));
        // Sized once, so that no value handed out for the row moves.
        state.numeric_values.resize(forms.size());
    }
    // A column outside the result is not looked up in the list; its form comes from whatever type
    // FreeTDS gives for it.
    if (column < 1 || static_cast<std::size_t>(column) > forms.size())
        return form_of_type(ft::column_type(native(process), column));
    return forms[static_cast<std::size_t>(column - 1)];
}

// How the current result's column is handed out.
inline dl::ValueForm value_form(DBPROCESS* process, dl::ProcessState& state, int column) {
    // The short path for each value after the first. An undecided list is empty, so it fails the
    // range test and goes on to decide_value_forms, as does a column out of range.
    const auto& forms = state.value_forms;
    if (column >= 1 && static_cast<std::size_t>(column) <= forms.size())
        return forms[static_cast<std::size_t>(column - 1)];
    return decide_value_forms(process, state, column);
}

// The current row's value of a column handed over as text, converted once per row.
const std::string* text_value(DBPROCESS* process, int column) {
    // dbdata and dbdatlen both come through here, so whichever is called first does the
    // conversion, and the length given belongs to the same text as the pointer.
    auto& values = state_of(process).text_values;
    if (const auto found = values.find(column); found != values.end())
        return &found->second;
    const int type = ft::column_type(native(process), column);
    BYTE* value = ft::data(native(process), column);
    // A missing value is not stored, so a later call for it asks FreeTDS again.
    if (!value)
        return nullptr;
    if (dl::is_datetimeoffset(type))
        return &(values[column] = offset_text(value));
    // The buffer starts at the longest text the type can have and is cut to the converted length
    // afterwards.
    std::string text(static_cast<std::size_t>(dl::text_length(type)), '\0');
    const DBINT length = ft::convert(native(process), type, value, ft::data_length(native(process), column), SQLCHAR,
                                     reinterpret_cast<BYTE*>(text.data()), static_cast<DBINT>(text.size()));
    // A negative length means that the conversion failed; it is taken as 0, so the caller gets
    // empty text rather than a null pointer.
    text.resize(static_cast<std::size_t>(std::max<DBINT>(length, 0)));
    return &(values[column] = std::move(text));
}

// Converts into a numeric target, which keeps its precision and scale when it holds a value
// already (a record slot being written back); a blank one gets room for any double.
DBINT convert_to_numeric(DBPROCESS* process, int source_type, const BYTE* source,
                         DBINT source_length, int target_type, BYTE* target) {
    // The target is read before it is written, so it must hold a whole numeric of readable bytes
    // even when the caller regards it as output only.
    dl::AppNumeric previous;
    std::memcpy(previous.data(), target, previous.size());
    // The first byte is the precision and the second the scale. A target holding 18 and 4 is
    // written back with 18 and 4; a zeroed one fails the test and gets 38 and 10, which is 28
    // digits before the point. On failure the target is left as it was.
    const bool has_form = previous[0] >= 1 && previous[0] <= 38 && previous[1] <= previous[0];
    ft::Numeric result;
    if (ft::convert_to_numeric(native(process), source_type, source, source_length, target_type,
                               result, has_form ? previous[0] : 38,
                               has_form ? previous[1] : 10) < 0)
        return -1;
    const auto value = dl::to_app_numeric(result);
    std::memcpy(target, value.data(), value.size());
    return dl::app_numeric_size;
}

}  // namespace

ROWFEED_ENTRY_POINT int dbnumcols(DBPROCESS* process) {
    return process ? ft::column_count(native(process)) : 0;
}

ROWFEED_ENTRY_POINT int dbcoltype(DBPROCESS* process, int column) {
    if (!process)
        return -1;
    if (text_column(process, column))
        return SQLCHAR;
    return dl::base_type(ft::column_type(native(process), column),
                         ft::column_length(native(process), column));
}

// A numeric column is as long as the 19-byte form that dbdata gives.
ROWFEED_ENTRY_POINT DBINT dbcollen(DBPROCESS* process, int column) {
    if (!process)
        return -1;
    if (numeric_column(process, column))
        return dl::app_numeric_size;
    // This is the longest text the type can have; dbdatlen gives the length of the current row's
    // text.
    if (text_column(process, column))
        return dl::text_length(ft::column_type(native(process), column));
    return ft::column_length(native(process), column);
}

ROWFEED_ENTRY_POINT const char* dbcolname(DBPROCESS* process, int column) {
    return process ? ft::column_name(native(process), column) : nullptr;
}

ROWFEED_ENTRY_POINT RETCODE dbcolinfo(DBPROCESS* process, int kind, DBINT column, DBINT compute_id,
                             DBCOL* info) {
    // The caller must set SizeOfStruct beforehand. A different size means a different layout of
    // DBCOL, so the call fails before writing to it.
    if (!process || !info || info->SizeOfStruct != static_cast<DBINT>(sizeof(DBCOL)))
        return FAIL;
    ft::ColumnDescription d;
    // compute_id matters only for CI_ALTERNATE, and a kind other than these two fails.
    const bool described =
        kind == CI_REGULAR     ? ft::describe_column(native(process), column, d)
        : kind == CI_ALTERNATE ? ft::describe_compute_column(native(process), column, compute_id, d)
                               : false;
    if (!described)
        return FAIL;
    copy_name(info->Name, d.name);
    copy_name(info->ActualName, d.actual_name);
    copy_name(info->TableName, d.table_name);
    // The order counts from here on: MaxLength is chosen by the Type just stored, and VarLength by
    // the UserType.
    info->Type = static_cast<DBSMALLINT>(dl::base_type(d.type, d.max_length));
    info->UserType = dl::classic_user_type(d.wire_type, d.user_type);
    info->MaxLength = dl::is_numeric(info->Type) ? dl::app_numeric_size : d.max_length;
    info->Precision = static_cast<BYTE>(d.precision);
    info->Scale = static_cast<BYTE>(d.scale);
    info->VarLength = dl::is_variable_length(d.wire_type, info->UserType, d.var_length) ? DB_TRUE
                                                                                       : DB_FALSE;
    info->Null = d.nullable ? 1 : 0;
    info->CaseSensitive = d.case_sensitive ? 1 : 0;
    info->Updatable = d.updatable ? 1 : 0;
    info->Identity = d.identity ? DB_TRUE : DB_FALSE;
    // This comes last because it replaces fields filled in above, so that the description agrees
    // with dbcoltype and dbcollen.
    if (dl::shown_as_text(d.type)) {
        info->Type = SQLCHAR;
        info->UserType = 2;
        info->MaxLength = dl::text_length(d.type);
        info->Precision = info->Scale = 0;
        info->VarLength = DB_TRUE;
    }
    return SUCCEED;
}

// Numeric values are handed out in the 19-byte form, converted from FreeTDS's per call; the
// pointer stays valid until the next row.
ROWFEED_ENTRY_POINT BYTE* dbdata(DBPROCESS* process, int column) {
    if (!process)
        return nullptr;
    BYTE* value = ft::data(native(process), column);
    if (!value)
        return nullptr;
    auto& state = state_of(process);
    const dl::ValueForm form = value_form(process, state, column);
    if (form == dl::ValueForm::as_is)
        return value;
    if (form == dl::ValueForm::text) {
        // The text belongs to the process's state, and the cast only suits the return type.
        // Writing through the pointer would change what later calls for this row return.
        const std::string* text = text_value(process, column);
        return text ? reinterpret_cast<BYTE*>(const_cast<char*>(text->data())) : nullptr;
    }
    ft::Numeric numeric;
    std::memcpy(&numeric, value, sizeof numeric);
    if (state.numeric_values.size() < static_cast<std::size_t>(column))
        return nullptr;  // a column the result does not have
    // Each column has a slot of its own, so pointers to several numeric columns of one row can be
    // held together.
    auto& slot = state.numeric_values[static_cast<std::size_t>(column - 1)];
    slot = dl::to_app_numeric(numeric);
    return slot.data();
}

ROWFEED_ENTRY_POINT DBINT dbdatlen(DBPROCESS* process, int column) {
    if (!process)
        return -1;
    // A length of 0 or less goes back as it is, before a form is looked up or a text converted.
    const DBINT length = ft::data_length(native(process), column);
    if (length <= 0)
        return length;
    const dl::ValueForm form = value_form(process, state_of(process), column);
    if (form == dl::ValueForm::numeric)
        return dl::app_numeric_size;
    if (form == dl::ValueForm::text) {
        const std::string* text = text_value(process, column);
        return text ? static_cast<DBINT>(text->size()) : 0;
    }
    return length;
}

ROWFEED_ENTRY_POINT RETCODE dbbind(DBPROCESS* process, int column, int var_type, DBINT var_len,
                          BYTE* var_addr) {
    const int bind_type = dl::freetds_bind_type(var_type);
    if (!process || bind_type < 0)
        return FAIL;
    // FreeTDS writes to var_addr as rows are fetched, so the variable must outlive the fetching,
    // not just this call.
    return ft::bind(native(process), column, bind_type, var_len, var_addr);
}

ROWFEED_ENTRY_POINT RETCODE dbnullbind(DBPROCESS* process, int column, DBINT* indicator) {
    return process ? ft::null_bind(native(process), column, indicator) : FAIL;
}

ROWFEED_ENTRY_POINT RETCODE dbaltbind(DBPROCESS* process, int compute_id, int column, int var_type,
                             DBINT var_len, BYTE* var_addr) {
    const int bind_type = dl::freetds_bind_type(var_type);
    if (!process || bind_type < 0)
        return FAIL;
    return ft::alt_bind(native(process), compute_id, column, bind_type, var_len, var_addr);
}

ROWFEED_ENTRY_POINT BYTE* dbretdata(DBPROCESS* process, int ret_num) {
    return process ? ft::return_data(native(process), ret_num) : nullptr;
}

ROWFEED_ENTRY_POINT DBINT dbconvert(DBPROCESS* process, int src_type, const BYTE* src, DBINT src_len,
                           int dest_type, BYTE* dest, DBINT dest_len) {
    // A null process is not refused: a conversion needs the library loaded and a target, but no
    // connection.
    if (!ft::available() || !dest)
        return -1;
    dl::ProviderCall call;
    const int source_type = dl::base_type(src_type, src_len);
    const int target_type = dl::base_type(dest_type, dest_len);
    // Declared outside the block below because src is pointed at it there and is still read by the
    // conversions at the end.
    ft::Numeric source_numeric;
    if (dl::is_numeric(source_type)) {
        // A numeric source is read here and so cannot be null; for other types a null is passed on
        // to FreeTDS.
        if (!src)
            return -1;
        dl::AppNumeric value;
        std::memcpy(value.data(), src, value.size());
        source_numeric = dl::to_freetds_numeric(value);
        src = reinterpret_cast<const BYTE*>(&source_numeric);
        src_len = sizeof source_numeric;
    }
    if (dl::is_numeric(target_type))
        return convert_to_numeric(process, source_type, src, src_len, target_type, dest);
    // A fixed-size target is filled whatever length the caller gives (0 among others).
    if (dl::fixed_size(target_type) > 0)
        dest_len = -1;
    return ft::convert(native(process), source_type, src, src_len, target_type, dest, dest_len);
}

// The result depends on the value alone, so the process is neither used nor checked.
ROWFEED_ENTRY_POINT RETCODE dbdatecrack(DBPROCESS*, DBDATEREC* info, const DBDATETIME* value) {
    if (!info || !value)
        return FAIL;
    const auto p = dl::crack_datetime(value->Days, value->Time);
    *info = DBDATEREC{p.year, p.quarter, p.month, p.day_of_year, p.day, p.week, p.weekday,
                      p.hour, p.minute, p.second, p.millisecond, 0};
    return SUCCEED;
}

// Returns the bytes placed in the buffer, 0 at the end of a value, or a negative status. text_read
// counts what has been handed out of the current value. With a limit of 10, a buffer of 8 and a
// value of 20 bytes, the calls return 8, then 2, then 0: the last 4 bytes are read and dropped
// within the third call.
ROWFEED_ENTRY_POINT STATUS dbreadtext(DBPROCESS* process, void* buffer, DBINT buf_size) {
    if (!process)
        return -1;
    auto& state = state_of(process);
    for (;;) {
        STATUS read = ft::read_text(native(process), buffer, buf_size);
        // A text_limit of 0 means no limit, and nothing is counted then. The end of a value resets
        // the count for the next one.
        if (read <= 0 || state.text_limit == 0) {
            if (read == 0)
                state.text_read = 0;
            return read;
        }
        // Past the limit the rest of the value is read and dropped, as if it had been cut.
        const std::int64_t allowed = state.text_limit - state.text_read;
        // Returning 0 here would announce the end of the value while its rest was still waiting on
        // the connection, so the loop reads on until FreeTDS itself reports the end.
        if (allowed <= 0)
            continue;
        // The buffer may hold more bytes than the count returned; those past the count are not
        // part of the value.
        read = static_cast<STATUS>(std::min<std::int64_t>(read, allowed));
        state.text_read += read;
        return read;
    }
}

ROWFEED_ENTRY_POINT BYTE* dbtxptr(DBPROCESS* process, int column) {
    return process ? ft::text_pointer(native(process), column) : nullptr;
}

ROWFEED_ENTRY_POINT BYTE* dbtxtimestamp(DBPROCESS* process, int column) {
    return process ? ft::text_timestamp(native(process), column) : nullptr;
}

// The text pointer and timestamp are those that dbtxptr and dbtxtimestamp give for the column.
// size is the length of the whole value; with a null text, the data follows in pieces through
// dbmoretext.
ROWFEED_ENTRY_POINT RETCODE dbwritetext(DBPROCESS* process, const char* obj_name, const BYTE* text_ptr,
                               DBTINYINT text_ptr_len, const BYTE* timestamp, DBBOOL log,
                               DBINT size, const BYTE* text) {
    if (!process)
        return FAIL;
    return ft::write_text(native(process), obj_name, text_ptr, text_ptr_len, timestamp, log != 0,
                          size, text);
}

// size is the length of this piece, and the pieces must add up to the size given to dbwritetext.
ROWFEED_ENTRY_POINT RETCODE dbmoretext(DBPROCESS* process, DBINT size, const BYTE* text) {
    return process ? ft::more_text(native(process), size, text) : FAIL;
}
