// The process-wide state of the binding, shared by the loader, the wrappers and the trace
// (internal to client/). It is built on first use and torn down once at program end, in the
// order the unit end keeps: the trace callback is cleared, tracing is switched off (its closing
// line goes to the log file), then the library is unloaded and every address forgotten, so a
// wrapper called by a later destructor calls nothing.
#pragma once

#include "client/DBLib.h"
#include "client/mvSQLdb.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace mvSQLdb::Internal {

// Index of each entry point in the table of addresses, in lookup order: epdblogin, epdbopen...
enum TEntryPoint {
#define MVSQLDB_ENUMERATE(Name, Result, Params) ep##Name,
    MVSQLDB_ENTRY_POINTS(MVSQLDB_ENUMERATE)
#undef MVSQLDB_ENUMERATE
};

struct TLoaderState {
    // InitializeDBLIB may run on a worker thread that opens a connection; the lock makes a
    // race of two first opens load the library once.
    std::mutex Mutex;
    bool DBLibLoaded = false;
    void* DBLibHandle = nullptr;
    // Written under Mutex, read by the wrappers on any thread without it.
    std::array<std::atomic<void*>, EntryPointCount> Addresses{};
};

struct TFileCloser {
    void operator()(std::FILE* File) const { std::fclose(File); }
};

// A line built for a callback, waiting to be delivered to the callback it was built for.
struct TPendingTraceLine {
    TTraceCallback Callback;
    std::string Line;
};

struct TTraceState {
    // Recursive so that the unit end may switch tracing off while it holds the lock.
    std::recursive_mutex Mutex;
    // Read without the lock by the wrappers for a quick test before they build their line.
    std::atomic<bool> TraceActive = false;
    TTraceCallback TraceCallback = nullptr;
    std::unique_ptr<std::FILE, TFileCloser> TraceFile;
    bool TraceFileOpen = false;
    // Lines for the callback, in the order they were built; one thread at a time delivers
    // them, outside the lock.
    std::deque<TPendingTraceLine> PendingLines;
    bool Delivering = false;
};

TLoaderState& LoaderState();
TTraceState& TraceState();

// The unit end's two halves, each also safe to call when there is nothing to do.
void EndTrace();
void UnloadDBLIB();

// The address of entry point E as its function type, or null while it is not resolved.
template <class TFunction>
TFunction* EntryPointAddress(TEntryPoint E) {
    return reinterpret_cast<TFunction*>(LoaderState().Addresses[E].load(std::memory_order_acquire));
}

}  // namespace mvSQLdb::Internal
