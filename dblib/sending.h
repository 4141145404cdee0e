// What goes to the server, and when: the batch built by dbcmd with the options dbsetopt
// queued for it, and procedure calls with the parameter values kept for them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/DBLib.h"
#include "dblib/state.h"

namespace rowfeed::dblib {

// Puts the batch to send into FreeTDS's buffer. Options queued by dbsetopt make up the batch
// when nothing else was put into it (a new process's option batch); in front of a caller's
// text they go first as a batch of their own, so that the caller's statements keep their
// own results, in order, and a statement that must open its batch still does.
mvSQLdb::RETCODE stage_batch(mvSQLdb::DBPROCESS* process, ProcessState& state);

// Sends the procedure call, any queued options going first; the kept values are dropped.
mvSQLdb::RETCODE send_call(mvSQLdb::DBPROCESS* process, ProcessState& state);

// Reads the status of what was sent; from here on the reply is being read.
mvSQLdb::RETCODE read_status(mvSQLdb::DBPROCESS* process, ProcessState& state);

// A copy of a parameter value, zero-terminated, living until the call is sent.
const std::uint8_t* keep_parameter_value(ProcessState& state, const std::uint8_t* data,
                                         std::size_t size);

// Values handed out for the current row end with it.
void forget_row(ProcessState& state);
// The current result is done with: its columns' forms too.
void forget_result(ProcessState& state);

}  // namespace rowfeed::dblib
