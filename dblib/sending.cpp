// Batches and procedure calls on their way to the server.
#include "dblib/sending.h"

#include <string>
#include <utility>

#include "dblib/handles.h"

namespace rowfeed::dblib {

namespace {

using mvSQLdb::FAIL;
using mvSQLdb::SUCCEED;

// Takes the queued options out of the state before anything is sent, so they go to the server at
// most once: after a failure here they are gone, not queued again.
mvSQLdb::RETCODE send_options_alone(mvSQLdb::DBPROCESS* process, ProcessState& state) {
    const std::string options = std::exchange(state.pending_options, {});
    freetds::free_buffer(native(process));
    if (freetds::command(native(process), options.c_str()) != SUCCEED ||
        freetds::sql_exec(native(process)) != SUCCEED)
        return FAIL;
    mvSQLdb::RETCODE result;
    // Each result of the options batch is finished and its rows discarded, since the connection
    // can't take the caller's batch or call while replies are unread. The loop ends on FAIL or
    // when no results remain, and the latter counts as success.
    while ((result = freetds::results(native(process))) == SUCCEED)
        freetds::can_query(native(process));
    return result == FAIL ? FAIL : SUCCEED;
}

}  // namespace

mvSQLdb::RETCODE stage_batch(mvSQLdb::DBPROCESS* process, ProcessState& state) {
    std::string batch;
    // With "set textsize 100" queued and no command, that text is the batch itself. With "select
    // 1" as the command, the options are sent and drained first, and only "select 1" is staged.
    if (!state.pending_options.empty() && state.command.empty()) {
        batch = std::exchange(state.pending_options, {});
    } else {
        if (!state.pending_options.empty() && send_options_alone(process, state) != SUCCEED)
            return FAIL;
        batch = state.command;
    }
    // Set before the buffer is filled, so the next dbcmd starts afresh even if staging fails
    // below. The command text itself stays in the state.
    state.command_sent = true;
    freetds::free_buffer(native(process));
    if (!batch.empty() && freetds::command(native(process), batch.c_str()) != SUCCEED)
        return FAIL;
    return SUCCEED;
}

mvSQLdb::RETCODE send_call(mvSQLdb::DBPROCESS* process, ProcessState& state) {
    mvSQLdb::RETCODE result = FAIL;
    if (state.pending_options.empty() || send_options_alone(process, state) == SUCCEED)
        result = freetds::rpc_send(native(process));
    // Must follow rpc_send, which reads the parameters through pointers into these vectors. They
    // are dropped on failure too, so a later call starts with none.
    state.rpc_values.clear();
    state.awaiting_reply = result == SUCCEED;
    return result;
}

mvSQLdb::RETCODE read_status(mvSQLdb::DBPROCESS* process, ProcessState& state) {
    state.awaiting_reply = false;
    return freetds::sql_ok(native(process));
}

const std::uint8_t* keep_parameter_value(ProcessState& state, const std::uint8_t* data,
                                         std::size_t size) {
    // A list never moves its elements, so pointers returned for earlier parameters hold while more
    // are added. The pointer is taken after the zero is appended, because push_back may
    // reallocate: 3 bytes are kept as 4.
    auto& kept = state.rpc_values.emplace_back(data, data + size);
    kept.push_back(0);
    return kept.data();
}

void forget_result(ProcessState& state) {
    state.value_forms.clear();
    state.numeric_values.clear();
    forget_row(state);
}

// numeric_values stays, as its slots are overwritten by the next row; only forget_result empties
// it.
void forget_row(ProcessState& state) {
    state.text_values.clear();
    state.text_read = 0;
}

}  // namespace rowfeed::dblib
