// Loading the provider library and looking up its 54 entry points.
//
// The library is opened with RTLD_LOCAL so that its exports never join the process's global
// symbols, where they could interpose on another library's functions of the same names.
// dlopen reports failures through its return value and dlerror(), never through a dialog, so
// no error mode has to be set around the load.
#include "client/mvSQLdbUnit.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace mvSQLdb {

namespace {

const char* const SLoadLibraryError = "Can not load library: ntwdblib.dll";
const char* const SGetProcAddressError = "GetProcAddress for ntwdblib.dll failed";

const char* const ProviderFileName = "libntwdblib.so";

const char* const EntryPointNames[] = {
#define MVSQLDB_NAME(Name, Result, Params) #Name,
    MVSQLDB_ENTRY_POINTS(MVSQLDB_NAME)
#undef MVSQLDB_NAME
};
static_assert(std::size(EntryPointNames) == EntryPointCount);

std::string ExecutableDirectory() {
    std::vector<char> Path(4096);
    const ssize_t Length = readlink("/proc/self/exe", Path.data(), Path.size());
    if (Length <= 0 || static_cast<std::size_t>(Length) >= Path.size())
        return {};
    std::string Result(Path.data(), static_cast<std::size_t>(Length));
    return Result.substr(0, Result.rfind('/') + 1);
}

// The places to try, in order: the configured file alone, or the default search.
std::vector<std::string> ProviderCandidates() {
    const char* Configured = std::getenv("ROWFEED_DBLIB");
    if (Configured && *Configured)
        return {Configured};
    std::vector<std::string> Result{ProviderFileName};
    const std::string Directory = ExecutableDirectory();
    if (!Directory.empty())
        Result.push_back(Directory + ProviderFileName);
    return Result;
}

void* LoadProvider() {
    for (const std::string& Candidate : ProviderCandidates())
        if (void* Handle = dlopen(Candidate.c_str(), RTLD_NOW | RTLD_LOCAL))
            return Handle;
    return nullptr;
}

// Stores every address found, null for each name missing; true when none is missing.
bool LookUpEntryPoints(Internal::TLoaderState& State) {
    bool AllFound = true;
    for (int I = 0; I < EntryPointCount; ++I) {
        void* Address = dlsym(State.DBLibHandle, EntryPointNames[I]);
        State.Addresses[I].store(Address, std::memory_order_release);
        AllFound = AllFound && Address;
    }
    return AllFound;
}

bool AllResolved(const Internal::TLoaderState& State) {
    for (const auto& Address : State.Addresses)
        if (!Address.load(std::memory_order_acquire))
            return false;
    return true;
}

}  // namespace

void InitializeDBLIB() {
    Internal::TLoaderState& State = Internal::LoaderState();
    const std::lock_guard Lock(State.Mutex);
    if (State.DBLibLoaded && AllResolved(State))
        return;
    if (!State.DBLibLoaded) {
        void* Handle = LoadProvider();
        if (!Handle)
            throw EmvDBLIBError(SLoadLibraryError);
        State.DBLibLoaded = true;
        State.DBLibHandle = Handle;
    }
    if (!LookUpEntryPoints(State))
        throw EmvDBLIBError(SGetProcAddressError);
}

namespace Internal {

void UnloadDBLIB() {
    TLoaderState& State = LoaderState();
    const std::lock_guard Lock(State.Mutex);
    for (auto& Address : State.Addresses)
        Address.store(nullptr, std::memory_order_release);
    if (State.DBLibLoaded)
        dlclose(State.DBLibHandle);
    State.DBLibLoaded = false;
    State.DBLibHandle = nullptr;
}

}  // namespace Internal

}  // namespace mvSQLdb
