// The 54 DB-Library entry points of libntwdblib.so, with C linkage and the behaviour the
// components rely on, built on FreeTDS's DB-Library.
//
// The handles given out are FreeTDS's own; beside each this provider keeps a little state of
// its own (state.h): the command buffer, so that options queued by dbsetopt go out with the
// next batch, the credentials to present at each dbopen, the per-process message handler.
// Values whose form differs between FreeTDS and what the components expect (numeric values,
// bind types, error numbers, type tokens of nullable columns, month numbering) are
// translated here.
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "client/DBLib.h"
#include "dblib/date_crack.h"
#include "dblib/embedded_server.h"
#include "dblib/freetds.h"
#include "dblib/handlers.h"
#include "dblib/numeric.h"
#include "dblib/options.h"
#include "dblib/server_name.h"
#include "dblib/state.h"

using namespace mvSQLdb;
namespace ft = rowfeed::dblib::freetds;
namespace dl = rowfeed::dblib;

#define ROWFEED_EXPORT extern "C" [[gnu::visibility("default")]]

namespace {

ft::Process* native(DBPROCESS* process) { return reinterpret_cast<ft::Process*>(process); }
ft::Login* native(LOGINREC* login) { return reinterpret_cast<ft::Login*>(login); }

// The state of a process opened elsewhere (it should not happen) is made on first use.
dl::ProcessState& state_of(DBPROCESS* process) {
    if (auto* known = dl::find_process(process))
        return *known;
    return dl::add_process(process);
}

dl::LoginState& state_of(LOGINREC* login) {
    if (auto* known = dl::find_login(login))
        return *known;
    return dl::add_login(login);
}

bool is_numeric(int type) { return type == SQLDECIMAL || type == SQLNUMERIC; }

// The type tokens of nullable columns, of the wider types of TDS 7 and of national text, as
// the base tokens the components' tables know: a nullable int is SQLINT4, an nvarchar is
// SQLCHAR (with the variable-length flag), a varbinary is SQLBINARY (with its user type).
int base_type(int type, int length) {
    switch (type) {
    case SQLINTN:
        return length == 1 ? SQLINT1 : length == 2 ? SQLINT2 : length == 8 ? 0x7F : SQLINT4;
    case SQLFLTN:
        return length == 4 ? SQLFLT4 : SQLFLT8;
    case SQLMONEYN:
        return length == 4 ? SQLMONEY4 : SQLMONEY;
    case SQLDATETIMN:
        return length == 4 ? SQLDATETIM4 : SQLDATETIME;
    case 0x68:  // nullable bit
        return SQLBIT;
    case 0xA7: case 0xAF: case 0xE7: case 0xEF:  // wide and national char and varchar
        return SQLCHAR;
    case 0xA5: case 0xAD:  // wide binary and varbinary
        return SQLBINARY;
    case 0x63:  // ntext
        return SQLTEXT;
    default:
        return type;
    }
}

// Variable length means varchar and varbinary. The type on the wire tells when FreeTDS gives
// it; else the classic user types (varchar 2, varbinary 4, sysname 9) do; else FreeTDS's own
// flag, which also marks fixed types that travel with a length (char, nullable int) and
// would make a char column varchar.
bool is_variable_length(const ft::ColumnDescription& d) {
    switch (d.wire_type) {
    case 0:
        break;
    case SQLVARCHAR: case SQLVARBINARY: case 0xA7: case 0xA5: case 0xE7:
        return true;
    default:
        return false;
    }
    switch (d.user_type) {
    case 0:
        return d.var_length;
    case 2: case 4: case 9:
        return true;
    default:
        return false;
    }
}

// The classic user types of the character and binary types, for servers that send 0.
std::int32_t classic_user_type(int wire_type, std::int32_t user_type) {
    if (user_type != 0)
        return user_type;
    switch (wire_type) {
    case SQLCHAR: case 0xAF: case 0xEF: return 1;
    case SQLVARCHAR: case 0xA7: case 0xE7: return 2;
    case SQLBINARY: case 0xAD: return 3;
    case SQLVARBINARY: case 0xA5: return 4;
    default: return 0;
    }
}

int fixed_size(int type) {
    switch (type) {
    case SQLINT1: case SQLBIT: return 1;
    case SQLINT2: return 2;
    case SQLINT4: case SQLFLT4: case SQLMONEY4: case SQLDATETIM4: return 4;
    case SQLFLT8: case SQLMONEY: case SQLDATETIME: case 0x7F: return 8;
    default: return 0;
    }
}

// Copies at most 30 bytes of a name, never splitting a UTF-8 character.
void copy_name(char (&target)[31], const std::string& name) {
    std::size_t length = std::min<std::size_t>(name.size(), 30);
    if (length < name.size())
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    std::memcpy(target, name.data(), length);
    target[length] = '\0';
}

// Microsoft's bind types, which FreeTDS numbers differently; -1 for the numeric binds, whose
// value layout differs between the two.
int freetds_bind_type(int bind_type) {
    static constexpr int map[] = {-1, 6, 7, 8, 0, 15, 16, 11, 13, 9, 1, 2, 3, 4, 10, 14, 12};
    return bind_type >= 0 && bind_type < static_cast<int>(std::size(map)) ? map[bind_type] : -1;
}

// Sends the queued options as a batch of their own and reads its results, for a batch that
// cannot carry them in front (a procedure call, or a text that must stay first in its batch).
RETCODE send_options_alone(DBPROCESS* process, dl::ProcessState& state) {
    const std::string options = std::move(state.pending_options);
    state.pending_options.clear();
    ft::free_buffer(native(process));
    if (ft::command(native(process), options.c_str()) != SUCCEED ||
        ft::sql_exec(native(process)) != SUCCEED)
        return FAIL;
    RETCODE result;
    while ((result = ft::results(native(process))) == SUCCEED)
        ft::can_query(native(process));
    return result == FAIL ? FAIL : SUCCEED;
}

// Puts the batch to send into FreeTDS's buffer. Options queued by dbsetopt make up the batch
// when nothing else was put into it; in front of a text of the caller they go as a batch of
// their own, so that the caller's statements keep their own results, in order.
RETCODE stage_batch(DBPROCESS* process, dl::ProcessState& state) {
    std::string batch;
    if (!state.pending_options.empty() && state.command.empty()) {
        batch = std::move(state.pending_options);
        state.pending_options.clear();
    } else {
        if (!state.pending_options.empty() && send_options_alone(process, state) != SUCCEED)
            return FAIL;
        batch = state.command;
    }
    state.command_sent = true;
    ft::free_buffer(native(process));
    if (!batch.empty() && ft::command(native(process), batch.c_str()) != SUCCEED)
        return FAIL;
    return SUCCEED;
}

void forget_row(dl::ProcessState& state) {
    state.numeric_values.clear();
    state.text_read = 0;
}

// Keeps what the caller passes until the call is sent: FreeTDS reads parameter values only
// at dbrpcsend, and callers free their buffers right after dbrpcparam.
struct RpcValues {
    std::list<std::vector<std::uint8_t>> values;
};

std::mutex rpc_lock;
std::map<const void*, RpcValues>& rpc_values() {
    static std::map<const void*, RpcValues> values;
    return values;
}

const std::uint8_t* keep_rpc_value(DBPROCESS* process, const std::uint8_t* data,
                                   std::size_t size) {
    std::lock_guard guard(rpc_lock);
    auto& kept = rpc_values()[process].values;
    kept.emplace_back(data, data + size);
    kept.back().push_back(0);  // text stays zero-terminated
    return kept.back().data();
}

void forget_rpc_values(DBPROCESS* process) {
    std::lock_guard guard(rpc_lock);
    rpc_values().erase(process);
}

RETCODE rpc_send(DBPROCESS* process) {
    auto& state = state_of(process);
    if (!state.pending_options.empty() && send_options_alone(process, state) != SUCCEED) {
        forget_rpc_values(process);
        return FAIL;
    }
    const RETCODE result = ft::rpc_send(native(process));
    forget_rpc_values(process);
    state.awaiting_reply = result == SUCCEED;
    return result;
}

RETCODE sql_ok(DBPROCESS* process) {
    state_of(process).awaiting_reply = false;
    return ft::sql_ok(native(process));
}

void present_credentials(LOGINREC* login, const std::string& user, const std::string& password) {
    ft::set_login_name(native(login), user.c_str(), ft::item_user);
    ft::set_login_name(native(login), password.c_str(), ft::item_password);
}

}  // namespace

// ---- login records ---------------------------------------------------------------------

ROWFEED_EXPORT const char* dbinit() {
    dl::ProviderCall call;
    if (!ft::available()) {
        const std::string reason = "cannot load FreeTDS: " + ft::load_error();
        dl::report_client_error(nullptr, dl::severity_communication, dl::error_cannot_connect,
                                reason.c_str());
        return nullptr;
    }
    return ft::init() == SUCCEED ? "DB-Library (Rowfeed over FreeTDS)" : nullptr;
}

ROWFEED_EXPORT void dbexit() {
    if (!ft::available())
        return;
    ft::exit();  // closes every process
    dl::remove_all_processes();
}

ROWFEED_EXPORT void dbwinexit() {}  // nothing is held per application on this platform

ROWFEED_EXPORT LOGINREC* dblogin() {
    if (!ft::available())
        return nullptr;
    ft::Login* login = ft::login();
    if (!login)
        return nullptr;
    // TDS 7.4, which the local server speaks and SQL Server accepts, and UTF-8 on the client
    // side, so that text of any language round-trips.
    ft::set_login_tds74(login);
    ft::set_login_name(login, "UTF-8", ft::item_charset);
    dl::add_login(login);
    return reinterpret_cast<LOGINREC*>(login);
}

ROWFEED_EXPORT RETCODE dbsetlname(LOGINREC* login, const char* value, int item) {
    if (!login)
        return FAIL;
    const char* text = value ? value : "";
    auto& state = state_of(login);
    std::lock_guard guard(state.lock);
    switch (item) {
    case DBSETHOST:
        return ft::set_login_name(native(login), text, ft::item_host);
    case DBSETAPP:
        return ft::set_login_name(native(login), text, ft::item_application);
    case DBSETUSER:  // presented at dbopen, unless the login is trusted
        state.user = text;
        return SUCCEED;
    case DBSETPWD:
        state.password = text;
        return SUCCEED;
    case DBSETSECURE:
        state.trusted = true;
        return SUCCEED;
    case DBSETVERSION:
        // The protocol is always TDS 7.4 (set by dblogin), which serves what 6.0 asked for.
        return SUCCEED;
    default:
        return FAIL;
    }
}

ROWFEED_EXPORT void dbfreelogin(LOGINREC* login) {
    if (!login)
        return;
    dl::remove_login(login);
    ft::free_login(native(login));
}

ROWFEED_EXPORT RETCODE bcp_setl(LOGINREC* login, DBBOOL enable) {
    return login ? ft::set_login_bcp(native(login), enable != 0) : FAIL;
}

ROWFEED_EXPORT RETCODE dbsetlpacket(LOGINREC* login, DBUSMALLINT packet_size) {
    return login ? ft::set_login_packet(native(login), packet_size) : FAIL;
}

ROWFEED_EXPORT RETCODE dbsettime(int seconds) {
    return ft::available() ? ft::set_time(seconds) : FAIL;
}

ROWFEED_EXPORT RETCODE dbsetlogintime(int seconds) {
    return ft::available() ? ft::set_login_time(seconds) : FAIL;
}

// ---- handlers --------------------------------------------------------------------------

ROWFEED_EXPORT DBMSGHANDLE_PROC dbmsghandle(DBMSGHANDLE_PROC handler) {
    ft::available();  // FreeTDS, once loaded, calls ours
    return dl::install_message_handler(handler);
}

ROWFEED_EXPORT DBERRHANDLE_PROC dberrhandle(DBERRHANDLE_PROC handler) {
    ft::available();
    return dl::install_error_handler(handler);
}

ROWFEED_EXPORT DBMSGHANDLE_PROC dbprocmsghandle(DBPROCESS* process, DBMSGHANDLE_PROC handler) {
    if (!process)
        return nullptr;
    return state_of(process).message_handler.exchange(handler);
}

// ---- connections -----------------------------------------------------------------------

ROWFEED_EXPORT DBPROCESS* dbopen(LOGINREC* login, const char* server) {
    if (!login || !ft::available())
        return nullptr;
    const auto target = dl::parse_server_name(server ? server : "");
    auto& state = state_of(login);
    std::lock_guard guard(state.lock);
    std::string address = target.freetds_name;
    if (target.embedded) {
        try {
            // The embedded server is private to this process: the provider presents the
            // server's own secret; the application's user name and password do not apply.
            const auto endpoint = dl::embedded_server(target.data_dir);
            present_credentials(login, endpoint.login, endpoint.password);
            address = endpoint.address;
        } catch (const std::exception& e) {
            const std::string reason = std::string("Unable to start the local server: ") + e.what();
            dl::report_client_error(nullptr, dl::severity_communication, dl::error_cannot_connect,
                                    reason.c_str());
            return nullptr;
        }
    } else if (state.trusted) {
        // No name and no password: FreeTDS then logs in with the integrated login it has.
        present_credentials(login, "", "");
    } else {
        present_credentials(login, state.user, state.password);
    }
    ft::Process* process;
    {
        dl::LoginAttempt attempt;
        process = ft::open(native(login), address.empty() ? nullptr : address.c_str());
    }
    // The password stays in our record only, not in FreeTDS's between logins.
    ft::set_login_name(native(login), "", ft::item_password);
    if (!process)
        return nullptr;
    dl::add_process(process);
    return reinterpret_cast<DBPROCESS*>(process);
}

ROWFEED_EXPORT void dbclose(DBPROCESS* process) {
    if (!process)
        return;
    ft::close(native(process));
    forget_rpc_values(process);
    dl::remove_process(process);
}

ROWFEED_EXPORT RETCODE dbuse(DBPROCESS* process, const char* database) {
    if (!process)
        return FAIL;
    // No name keeps the login's default database rather than sending a statement that fails.
    if (!database || !*database)
        return SUCCEED;
    return ft::use(native(process), database);
}

ROWFEED_EXPORT BOOL dbdead(DBPROCESS* process) {
    return !process || ft::dead(native(process)) ? DB_TRUE : DB_FALSE;
}

ROWFEED_EXPORT int dbgetpacket(DBPROCESS* process) {
    return process ? ft::packet_size(native(process)) : 0;
}

ROWFEED_EXPORT RETCODE dbsetopt(DBPROCESS* process, int option, const char* param) {
    if (!process)
        return FAIL;
    const auto effect = dl::option_effect(option, param ? param : "");
    if (!effect)
        return FAIL;
    auto& state = state_of(process);
    if (!effect->statement.empty()) {
        if (!state.pending_options.empty())
            state.pending_options += '\n';
        state.pending_options += effect->statement;
    }
    if (effect->text_limit)
        state.text_limit = *effect->text_limit;
    return SUCCEED;
}

// ---- batches ---------------------------------------------------------------------------

ROWFEED_EXPORT RETCODE dbcmd(DBPROCESS* process, const char* command) {
    if (!process)
        return FAIL;
    auto& state = state_of(process);
    if (state.command_sent) {  // the first dbcmd after a send starts a new batch
        state.command.clear();
        state.command_sent = false;
    }
    if (command)
        state.command += command;
    return SUCCEED;
}

ROWFEED_EXPORT void dbfreebuf(DBPROCESS* process) {
    if (!process)
        return;
    auto& state = state_of(process);
    state.command.clear();
    state.command_sent = false;
    ft::free_buffer(native(process));
}

ROWFEED_EXPORT RETCODE dbsqlexec(DBPROCESS* process) {
    if (!process)
        return FAIL;
    auto& state = state_of(process);
    state.awaiting_reply = false;
    if (stage_batch(process, state) != SUCCEED)
        return FAIL;
    return ft::sql_exec(native(process));
}

ROWFEED_EXPORT RETCODE dbsqlsend(DBPROCESS* process) {
    if (!process)
        return FAIL;
    auto& state = state_of(process);
    if (stage_batch(process, state) != SUCCEED)
        return FAIL;
    const RETCODE result = ft::sql_send(native(process));
    state.awaiting_reply = result == SUCCEED;
    return result;
}

ROWFEED_EXPORT RETCODE dbsqlok(DBPROCESS* process) { return process ? sql_ok(process) : FAIL; }

// True once the reply to what was sent can be read without waiting. Before dbsqlok nothing of
// the reply has been read, so the connection's socket tells; after it (rows being fetched)
// FreeTDS may hold the rest in its own buffer, and the answer is true.
ROWFEED_EXPORT BOOL dbdataready(DBPROCESS* process) {
    if (!process)
        return DB_FALSE;
    if (!state_of(process).awaiting_reply)
        return DB_TRUE;
    pollfd descriptor{ft::socket_of(native(process)), POLLIN, 0};
    if (descriptor.fd < 0)
        return DB_TRUE;  // no socket: the next call reports what happened
    return ::poll(&descriptor, 1, 0) != 0 ? DB_TRUE : DB_FALSE;
}

ROWFEED_EXPORT RETCODE dbresults(DBPROCESS* process) {
    if (!process)
        return FAIL;
    forget_row(state_of(process));
    return ft::results(native(process));
}

ROWFEED_EXPORT STATUS dbnextrow(DBPROCESS* process) {
    if (!process)
        return FAIL;
    forget_row(state_of(process));
    return ft::next_row(native(process));
}

ROWFEED_EXPORT RETCODE dbcancel(DBPROCESS* process) {
    if (!process)
        return FAIL;
    state_of(process).awaiting_reply = false;
    return ft::cancel(native(process));
}

ROWFEED_EXPORT RETCODE dbcanquery(DBPROCESS* process) {
    return process ? ft::can_query(native(process)) : FAIL;
}

ROWFEED_EXPORT RETCODE dbcmdrow(DBPROCESS* process) {
    return process ? ft::command_row(native(process)) : FAIL;
}

ROWFEED_EXPORT DBINT dbcount(DBPROCESS* process) {
    return process ? ft::count(native(process)) : -1;
}

ROWFEED_EXPORT BOOL dbiscount(DBPROCESS* process) {
    return process && ft::is_count(native(process)) ? DB_TRUE : DB_FALSE;
}

// ---- columns and values ----------------------------------------------------------------

ROWFEED_EXPORT int dbnumcols(DBPROCESS* process) {
    return process ? ft::column_count(native(process)) : 0;
}

ROWFEED_EXPORT int dbcoltype(DBPROCESS* process, int column) {
    if (!process)
        return -1;
    const int type = ft::column_type(native(process), column);
    return base_type(type, ft::column_length(native(process), column));
}

// A numeric column is described by the 19 bytes of the value form that dbdata gives.
ROWFEED_EXPORT DBINT dbcollen(DBPROCESS* process, int column) {
    if (!process)
        return -1;
    if (is_numeric(ft::column_type(native(process), column)))
        return dl::app_numeric_size;
    return ft::column_length(native(process), column);
}

ROWFEED_EXPORT const char* dbcolname(DBPROCESS* process, int column) {
    return process ? ft::column_name(native(process), column) : nullptr;
}

ROWFEED_EXPORT RETCODE dbcolinfo(DBPROCESS* process, int kind, DBINT column, DBINT compute_id,
                                 DBCOL* info) {
    if (!process || !info || info->SizeOfStruct != static_cast<DBINT>(sizeof(DBCOL)))
        return FAIL;
    ft::ColumnDescription d;
    const bool described =
        kind == CI_REGULAR     ? ft::describe_column(native(process), column, d)
        : kind == CI_ALTERNATE ? ft::describe_compute_column(native(process), column, compute_id, d)
                               : false;
    if (!described)
        return FAIL;
    copy_name(info->Name, d.name);
    copy_name(info->ActualName, d.actual_name);
    copy_name(info->TableName, d.table_name);
    info->Type = static_cast<DBSMALLINT>(base_type(d.type, d.max_length));
    info->UserType = classic_user_type(d.wire_type, d.user_type);
    info->MaxLength = is_numeric(info->Type) ? dl::app_numeric_size : d.max_length;
    info->Precision = static_cast<BYTE>(d.precision);
    info->Scale = static_cast<BYTE>(d.scale);
    info->VarLength = is_variable_length(d) ? DB_TRUE : DB_FALSE;
    info->Null = d.nullable ? 1 : 0;
    info->CaseSensitive = d.case_sensitive ? 1 : 0;
    info->Updatable = d.updatable ? 1 : 0;
    info->Identity = d.identity ? DB_TRUE : DB_FALSE;
    return SUCCEED;
}

// Numeric values are handed out in the 19-byte form, converted from FreeTDS's per call; the
// pointer stays valid until the next row.
ROWFEED_EXPORT BYTE* dbdata(DBPROCESS* process, int column) {
    if (!process)
        return nullptr;
    BYTE* value = ft::data(native(process), column);
    if (!value || !is_numeric(ft::column_type(native(process), column)))
        return value;
    ft::Numeric numeric;
    std::memcpy(&numeric, value, sizeof numeric);
    auto& slot = state_of(process).numeric_values[column];
    slot = dl::to_app_numeric(numeric);
    return slot.data();
}

ROWFEED_EXPORT DBINT dbdatlen(DBPROCESS* process, int column) {
    if (!process)
        return -1;
    const DBINT length = ft::data_length(native(process), column);
    if (length > 0 && is_numeric(ft::column_type(native(process), column)))
        return dl::app_numeric_size;
    return length;
}

ROWFEED_EXPORT RETCODE dbbind(DBPROCESS* process, int column, int var_type, DBINT var_len,
                              BYTE* var_addr) {
    const int bind_type = freetds_bind_type(var_type);
    if (!process || bind_type < 0)
        return FAIL;
    return ft::bind(native(process), column, bind_type, var_len, var_addr);
}

ROWFEED_EXPORT RETCODE dbnullbind(DBPROCESS* process, int column, DBINT* indicator) {
    return process ? ft::null_bind(native(process), column, indicator) : FAIL;
}

ROWFEED_EXPORT RETCODE dbaltbind(DBPROCESS* process, int compute_id, int column, int var_type,
                                 DBINT var_len, BYTE* var_addr) {
    const int bind_type = freetds_bind_type(var_type);
    if (!process || bind_type < 0)
        return FAIL;
    return ft::alt_bind(native(process), compute_id, column, bind_type, var_len, var_addr);
}

ROWFEED_EXPORT BYTE* dbretdata(DBPROCESS* process, int ret_num) {
    return process ? ft::return_data(native(process), ret_num) : nullptr;
}

ROWFEED_EXPORT DBINT dbconvert(DBPROCESS* process, int src_type, const BYTE* src, DBINT src_len,
                               int dest_type, BYTE* dest, DBINT dest_len) {
    if (!ft::available() || !dest)
        return -1;
    dl::ProviderCall call;
    const int source_type = base_type(src_type, src_len);
    const int target_type = base_type(dest_type, dest_len);
    ft::Numeric source_numeric;
    if (is_numeric(source_type)) {
        if (!src)
            return -1;
        dl::AppNumeric value;
        std::memcpy(value.data(), src, value.size());
        source_numeric = dl::to_freetds_numeric(value);
        src = reinterpret_cast<const BYTE*>(&source_numeric);
        src_len = sizeof source_numeric;
    }
    if (is_numeric(target_type)) {
        // The target keeps its precision and scale when it holds a value already.
        dl::AppNumeric previous;
        std::memcpy(previous.data(), dest, previous.size());
        const bool has_form = previous[0] >= 1 && previous[0] <= 38 && previous[1] <= previous[0];
        ft::Numeric result;
        if (ft::convert_to_numeric(native(process), source_type, src, src_len, target_type,
                                   result, has_form ? previous[0] : 38,
                                   has_form ? previous[1] : 10) < 0)
            return -1;
        const auto value = dl::to_app_numeric(result);
        std::memcpy(dest, value.data(), value.size());
        return dl::app_numeric_size;
    }
    // A fixed-size target is filled whatever length the caller gives (0 among others).
    if (fixed_size(target_type) > 0)
        dest_len = -1;
    return ft::convert(native(process), source_type, src, src_len, target_type, dest, dest_len);
}

ROWFEED_EXPORT RETCODE dbdatecrack(DBPROCESS*, DBDATEREC* info, const DBDATETIME* value) {
    if (!info || !value)
        return FAIL;
    const auto p = dl::crack_datetime(value->Days, value->Time);
    *info = DBDATEREC{p.year, p.quarter, p.month, p.day_of_year, p.day, p.week, p.weekday,
                      p.hour, p.minute, p.second, p.millisecond, 0};
    return SUCCEED;
}

// ---- procedure calls -------------------------------------------------------------------

ROWFEED_EXPORT RETCODE dbrpcinit(DBPROCESS* process, const char* rpc_name, DBSMALLINT options) {
    if (!process)
        return FAIL;
    forget_rpc_values(process);
    return ft::rpc_init(native(process), rpc_name, options);
}

ROWFEED_EXPORT RETCODE dbrpcparam(DBPROCESS* process, const char* param_name, BYTE status,
                                  int type, DBINT max_len, DBINT data_len, const BYTE* value) {
    if (!process)
        return FAIL;
    static const std::uint8_t no_value = 0;
    const BYTE* kept = &no_value;  // FreeTDS wants an address even for a NULL value
    if (value && data_len != 0) {
        if (is_numeric(type)) {
            dl::AppNumeric app;
            std::memcpy(app.data(), value, app.size());
            const auto numeric = dl::to_freetds_numeric(app);
            kept = keep_rpc_value(process, reinterpret_cast<const BYTE*>(&numeric), sizeof numeric);
            data_len = sizeof numeric;
        } else {
            const int fixed = fixed_size(type);
            const DBINT size = data_len < 0 ? fixed : data_len;
            if (size < 0 || (data_len < 0 && fixed == 0))
                return FAIL;  // only fixed-size types may leave their length to the type
            kept = keep_rpc_value(process, value, static_cast<std::size_t>(size));
        }
    }
    return ft::rpc_param(native(process), param_name, status, type, max_len, data_len, kept);
}

ROWFEED_EXPORT RETCODE dbrpcsend(DBPROCESS* process) { return process ? rpc_send(process) : FAIL; }

ROWFEED_EXPORT RETCODE dbrpcexec(DBPROCESS* process) {
    if (!process || rpc_send(process) != SUCCEED)
        return FAIL;
    return sql_ok(process);
}

// ---- text and image --------------------------------------------------------------------

ROWFEED_EXPORT STATUS dbreadtext(DBPROCESS* process, void* buffer, DBINT buf_size) {
    if (!process)
        return -1;
    auto& state = state_of(process);
    for (;;) {
        STATUS read = ft::read_text(native(process), buffer, buf_size);
        if (read <= 0 || state.text_limit == 0) {
            if (read == 0)
                state.text_read = 0;
            return read;
        }
        // Past the limit the rest of the value is read and dropped, as if it had been cut.
        const std::int64_t allowed = state.text_limit - state.text_read;
        if (allowed <= 0)
            continue;
        read = static_cast<STATUS>(std::min<std::int64_t>(read, allowed));
        state.text_read += read;
        return read;
    }
}

ROWFEED_EXPORT BYTE* dbtxptr(DBPROCESS* process, int column) {
    return process ? ft::text_pointer(native(process), column) : nullptr;
}

ROWFEED_EXPORT BYTE* dbtxtimestamp(DBPROCESS* process, int column) {
    return process ? ft::text_timestamp(native(process), column) : nullptr;
}

ROWFEED_EXPORT RETCODE dbwritetext(DBPROCESS* process, const char* obj_name, const BYTE* text_ptr,
                                   DBTINYINT text_ptr_len, const BYTE* timestamp, DBBOOL log,
                                   DBINT size, const BYTE* text) {
    if (!process)
        return FAIL;
    return ft::write_text(native(process), obj_name, text_ptr, text_ptr_len, timestamp, log != 0,
                          size, text);
}

ROWFEED_EXPORT RETCODE dbmoretext(DBPROCESS* process, DBINT size, const BYTE* text) {
    return process ? ft::more_text(native(process), size, text) : FAIL;
}

// Each export has exactly the signature the loader expects of it.
#define ROWFEED_CHECK_SIGNATURE(Name, Result, Params) \
    static_assert(std::is_same_v<decltype(::Name), mvSQLdb::T##Name>, #Name);
MVSQLDB_ENTRY_POINTS(ROWFEED_CHECK_SIGNATURE)
#undef ROWFEED_CHECK_SIGNATURE
