// The handles given to the application are FreeTDS's own; these give a handle its FreeTDS
// type and the state this provider keeps beside it.
#pragma once

#include "client/DBLib.h"
#include "dblib/freetds.h"
#include "dblib/state.h"

namespace rowfeed::dblib {

inline freetds::Process* native(mvSQLdb::DBPROCESS* process) {
    return reinterpret_cast<freetds::Process*>(process);
}

inline freetds::Login* native(mvSQLdb::LOGINREC* login) {
    return reinterpret_cast<freetds::Login*>(login);
}

// A process this provider opened leads to its state through FreeTDS's user pointer, without
// a look-up; the state names its process, so a pointer set by someone else is never taken
// for it. A handle that came from elsewhere (it should not happen) gets its state on first
// use, in the registry only: its user pointer is not ours to set.
inline ProcessState& state_of(mvSQLdb::DBPROCESS* process) {
    if (const auto* own = static_cast<const ProcessState*>(freetds::user_data(native(process)));
        own && own->handle == process)
        return *const_cast<ProcessState*>(own);
    if (auto* known = find_process(process))
        return *known;
    return add_process(process);
}

inline LoginState& state_of(mvSQLdb::LOGINREC* login) {
    if (auto* known = find_login(login))
        return *known;
    return add_login(login);
}

}  // namespace rowfeed::dblib
