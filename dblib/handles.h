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

// A handle that came from elsewhere (it should not happen) gets its state on first use.
inline ProcessState& state_of(mvSQLdb::DBPROCESS* process) {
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
