// What this provider keeps beside FreeTDS for each login record and each server process:
// the command buffer and the options waiting for the next batch, the per-process message
// handler, the credentials to present at the next dbopen.
//
// A handle's state is created by dblogin or dbopen and dropped by dbfreelogin or dbclose.
// The registries are shared by all threads; one state is used by the thread that uses its
// handle, as DB-Library's handles are.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/DBLib.h"
#include "dblib/numeric.h"

namespace rowfeed::dblib {

// How dbdata hands out a column's values: as FreeTDS holds them, converted to the 19-byte
// numeric form, or converted to text.
enum class ValueForm : std::uint8_t { as_is, numeric, text };

struct ProcessState {
    const void* handle = nullptr;     // the process this is the state of
    std::string command;              // the batch being built by dbcmd
    bool command_sent = false;        // the next dbcmd starts a new batch
    std::string pending_options;      // SET statements that go with the next batch
    std::int64_t text_limit = 0;      // 0: no client-side limit
    std::int64_t text_read = 0;       // bytes of the current text value read so far
    bool awaiting_reply = false;      // sent, and dbsqlok not yet called
    std::atomic<mvSQLdb::DBMSGHANDLE_PROC> message_handler{nullptr};
    // dbdata of numeric columns, current row: one slot per column of the result, overwritten
    // by each row's value, so that rows allocate nothing.
    std::vector<AppNumeric> numeric_values;
    std::map<int, std::string> text_values;    // dbdata of columns handed over as text, current row
    // The current result's columns, decided once per result (empty until first asked).
    std::vector<ValueForm> value_forms;
    // Parameter values of the procedure call being built: FreeTDS reads them only at
    // dbrpcsend, and callers free their buffers right after dbrpcparam.
    std::list<std::vector<std::uint8_t>> rpc_values;
};

struct LoginState {
    // dbopen writes the credentials into FreeTDS's record for the length of one login, and a
    // connection opens processes from its one record on more than one thread.
    std::mutex lock;
    std::string user;
    std::string password;
    bool trusted = false;
    ~LoginState();  // wipes the password
};

ProcessState& add_process(const void* handle);
ProcessState* find_process(const void* handle);  // null for a handle we never opened
void remove_process(const void* handle);
void remove_all_processes();

LoginState& add_login(const void* handle);
LoginState* find_login(const void* handle);
void remove_login(const void* handle);

}  // namespace rowfeed::dblib
