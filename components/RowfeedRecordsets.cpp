// TRowfeed: the later results of a batch. The walk of the open stopped at the first result
// with rows and left the rest pending on the query's process; NextRecordset drops what is
// unread of the current result, closes the dataset without giving the process back, walks
// on to the next result with rows and opens the dataset on it without sending anything.
#include "components/Rowfeed.h"

#include "client/mvSQLdb.h"
#include "components/ServerErrors.h"

#include <utility>

namespace rowfeed {

namespace {

// Set for the close and the open of one move, whichever way the move ends.
class TMovingToNextResult {
public:
    explicit TMovingToNextResult(bool& Flag) : FFlag(Flag) { FFlag = true; }
    ~TMovingToNextResult() { FFlag = false; }
    TMovingToNextResult(const TMovingToNextResult&) = delete;
    TMovingToNextResult& operator=(const TMovingToNextResult&) = delete;

private:
    bool& FFlag;
};

}  // namespace

bool TRowfeed::NextRecordset() {
    if (!Active() || !FMultipleRecordsets || !FProcess || !FBatchPending) {
        Close();
        return false;
    }
    // The rows of this result that were not read: the next dbresults needs them gone.
    if (!FAllFetched)
        CheckRetCode(mvSQLdb::dbcanquery(FProcess));
    FRowsAffected = 0;
    try {
        {
            TMovingToNextResult Moving(FMovingToNextResult);
            Close();
        }
        FBatchPending = false;
        FRecordsetError = nullptr;
        WalkResultsFrom(mvSQLdb::dbresults(FProcess));
    } catch (...) {
        FBatchPending = false;
        Disconnect();
        throw;
    }
    if (!FCursorOpen) {
        Disconnect();
        return false;
    }
    TMovingToNextResult Moving(FMovingToNextResult);
    Open();
    return true;
}

}  // namespace rowfeed
