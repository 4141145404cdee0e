// Unit start and unit end of the binding. The state objects are built before the unit object
// that ends them, so they are destroyed after it and the unit end still finds them.
#include "client/mvSQLdbUnit.h"

namespace mvSQLdb::Internal {

TLoaderState& LoaderState() {
    static TLoaderState State;
    return State;
}

TTraceState& TraceState() {
    static TTraceState State;
    return State;
}

namespace {

class TUnit {
public:
    TUnit() {
        LoaderState();
        TraceState();
    }
    ~TUnit() {
        EndTrace();
        UnloadDBLIB();
    }
    TUnit(const TUnit&) = delete;
    TUnit& operator=(const TUnit&) = delete;
};

TUnit Unit;

}  // namespace

}  // namespace mvSQLdb::Internal
