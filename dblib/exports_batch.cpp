// The entry points that build, send and walk batches and procedure calls.
//
// The command buffer is kept here rather than in FreeTDS, so that the options dbsetopt queues
// travel with the next batch (FreeTDS's own dbsetopt would send them at once), and so that
// dbdataready can tell a reply that has not been read from one being read.
#include <poll.h>

#include <cstring>

#include "dblib/entry_points.h"
#include "dblib/handles.h"
#include "dblib/numeric.h"
#include "dblib/options.h"
#include "dblib/sending.h"
#include "dblib/type_tokens.h"

using namespace mvSQLdb;
namespace ft = rowfeed::dblib::freetds;
namespace dl = rowfeed::dblib;
using dl::native;
using dl::state_of;

ROWFEED_ENTRY_POINT RETCODE dbsetopt(DBPROCESS* process, int option, const char* param) {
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

ROWFEED_ENTRY_POINT RETCODE dbcmd(DBPROCESS* process, const char* command) {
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

ROWFEED_ENTRY_POINT void dbfreebuf(DBPROCESS* process) {
    if (!process)
        return;
    auto& state = state_of(process);
    state.command.clear();
    state.command_sent = false;
    ft::free_buffer(native(process));
}

ROWFEED_ENTRY_POINT RETCODE dbsqlexec(DBPROCESS* process) {
    if (!process)
        return FAIL;
    auto& state = state_of(process);
    state.awaiting_reply = false;
    dl::forget_result(state);
    if (dl::stage_batch(process, state) != SUCCEED)
        return FAIL;
    return ft::sql_exec(native(process));
}

ROWFEED_ENTRY_POINT RETCODE dbsqlsend(DBPROCESS* process) {
    if (!process)
        return FAIL;
    auto& state = state_of(process);
    if (dl::stage_batch(process, state) != SUCCEED)
        return FAIL;
    const RETCODE result = ft::sql_send(native(process));
    state.awaiting_reply = result == SUCCEED;
    return result;
}

ROWFEED_ENTRY_POINT RETCODE dbsqlok(DBPROCESS* process) {
    return process ? dl::read_status(process, state_of(process)) : FAIL;
}

// True once the reply to what was sent can be read without waiting. Before dbsqlok nothing of
// the reply has been read, so the connection's socket tells; after it (rows being fetched)
// FreeTDS may hold the rest in its own buffer, and the answer is true.
ROWFEED_ENTRY_POINT BOOL dbdataready(DBPROCESS* process) {
    if (!process)
        return DB_FALSE;
    if (!state_of(process).awaiting_reply)
        return DB_TRUE;
    pollfd descriptor{ft::socket_of(native(process)), POLLIN, 0};
    if (descriptor.fd < 0)
        return DB_TRUE;  // no socket: the next call reports what happened
    return ::poll(&descriptor, 1, 0) != 0 ? DB_TRUE : DB_FALSE;
}

ROWFEED_ENTRY_POINT RETCODE dbresults(DBPROCESS* process) {
    if (!process)
        return FAIL;
    dl::forget_result(state_of(process));
    return ft::results(native(process));
}

ROWFEED_ENTRY_POINT STATUS dbnextrow(DBPROCESS* process) {
    if (!process)
        return FAIL;
    dl::forget_row(state_of(process));
    return ft::next_row(native(process));
}

ROWFEED_ENTRY_POINT RETCODE dbcancel(DBPROCESS* process) {
    if (!process)
        return FAIL;
    auto& state = state_of(process);
    state.awaiting_reply = false;
    dl::forget_result(state);
    return ft::cancel(native(process));
}

ROWFEED_ENTRY_POINT RETCODE dbcanquery(DBPROCESS* process) {
    return process ? ft::can_query(native(process)) : FAIL;
}

ROWFEED_ENTRY_POINT RETCODE dbcmdrow(DBPROCESS* process) {
    return process ? ft::command_row(native(process)) : FAIL;
}

ROWFEED_ENTRY_POINT DBINT dbcount(DBPROCESS* process) { return process ? ft::count(native(process)) : -1; }

ROWFEED_ENTRY_POINT BOOL dbiscount(DBPROCESS* process) {
    return process && ft::is_count(native(process)) ? DB_TRUE : DB_FALSE;
}

ROWFEED_ENTRY_POINT RETCODE dbrpcinit(DBPROCESS* process, const char* rpc_name, DBSMALLINT options) {
    if (!process)
        return FAIL;
    state_of(process).rpc_values.clear();
    return ft::rpc_init(native(process), rpc_name, options);
}

// The value is copied (numeric values into FreeTDS's form), since FreeTDS reads it only when
// the call is sent and callers free their buffers at once.
ROWFEED_ENTRY_POINT RETCODE dbrpcparam(DBPROCESS* process, const char* param_name, BYTE status, int type,
                              DBINT max_len, DBINT data_len, const BYTE* value) {
    if (!process)
        return FAIL;
    auto& state = state_of(process);
    static const std::uint8_t no_value = 0;
    const BYTE* kept = &no_value;  // FreeTDS wants an address even for a NULL value
    if (value && data_len != 0) {
        if (dl::is_numeric(type)) {
            dl::AppNumeric app;
            std::memcpy(app.data(), value, app.size());
            const auto numeric = dl::to_freetds_numeric(app);
            kept = dl::keep_parameter_value(state, reinterpret_cast<const BYTE*>(&numeric),
                                            sizeof numeric);
            data_len = sizeof numeric;
        } else {
            const int fixed = dl::fixed_size(type);
            if (data_len < 0 && fixed == 0)
                return FAIL;  // only fixed-size types may leave their length to the type
            const DBINT size = data_len < 0 ? fixed : data_len;
            kept = dl::keep_parameter_value(state, value, static_cast<std::size_t>(size));
        }
    }
    return ft::rpc_param(native(process), param_name, status, type, max_len, data_len, kept);
}

ROWFEED_ENTRY_POINT RETCODE dbrpcsend(DBPROCESS* process) {
    return process ? dl::send_call(process, state_of(process)) : FAIL;
}

ROWFEED_ENTRY_POINT RETCODE dbrpcexec(DBPROCESS* process) {
    if (!process)
        return FAIL;
    auto& state = state_of(process);
    if (dl::send_call(process, state) != SUCCEED)
        return FAIL;
    return dl::read_status(process, state);
}
