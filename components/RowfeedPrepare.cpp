// TRowfeed: the temporary procedure of a prepared query. Dropping it is complete here;
// creating and calling one are not available yet, and say so instead of running the text
// some other way.
#include "components/Rowfeed.h"

#include "client/mvSQLdb.h"
#include "components/ServerErrors.h"

namespace rowfeed {

void TRowfeed::Prepare() { DoPrepare(true); }

void TRowfeed::Unprepare() { DoPrepare(false); }

void TRowfeed::SetPrepared(bool Value) {
    if (Value)
        Prepare();
    else
        Unprepare();
}

void TRowfeed::DoPrepare(bool Value) {
    if (FPrepared == Value)
        return;
    if (Value)
        RaiseDatabaseError("Prepared execution (temporary procedures) is not available in this build");
    // Errors of the drop are not raised: the procedure ends with its process anyway.
    if (FProcess) {
        const std::string Drop = "DROP PROCEDURE " + FProcName;
        mvSQLdb::dbcmd(FProcess, Drop.c_str());
        if (mvSQLdb::dbsqlexec(FProcess) != mvSQLdb::FAIL)
            for (mvSQLdb::RETCODE R = mvSQLdb::dbresults(FProcess);
                 R != mvSQLdb::NO_MORE_RESULTS && R != mvSQLdb::FAIL; R = mvSQLdb::dbresults(FProcess)) {
            }
    }
    FPrepared = false;
    FProcName.clear();
}

bool TRowfeed::ExecPrepared() {
    Prepare();
    return true;
}

}  // namespace rowfeed
