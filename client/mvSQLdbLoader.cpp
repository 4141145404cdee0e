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

std::string DirectoryOf(const std::string& Path) {
    return Path.substr(0, Path.rfind('/') + 1);
}

std::string ExecutableDirectory() {
    std::vector<char> Path(4096);
    const ssize_t Length = readlink("/proc/self/exe", Path.data(), Path.size());
    if (Length <= 0 || static_cast<std::size_t>(Length) >= Path.size())
        return {};
    return DirectoryOf(std::string(Path.data(), static_cast<std::size_t>(Length)));
}

// The binding may live in a shared library installed apart from the program that uses it;
// the provider is installed beside the binding, so that directory is searched too.
std::string BindingDirectory() {
    Dl_info Info{};
    if (!dladdr(reinterpret_cast<void*>(&InitializeDBLIB), &Info) || !Info.dli_fname)
        return {};
    const std::string Path = Info.dli_fname;
    return Path.find('/') == std::string::npos ? std::string() : DirectoryOf(Path);
}

struct TCandidate {
    std::string File;
    std::string Place;  // how a failure report names where the file was looked for
};

// The places to try, in order: the configured file alone, or the default search.
std::vector<TCandidate> ProviderCandidates() {
    const char* Configured = std::getenv("ROWFEED_DBLIB");
    if (Configured && *Configured)
        return {{Configured, std::string("ROWFEED_DBLIB=") + Configured}};
    std::vector<TCandidate> Result{
        {ProviderFileName, "the dynamic loader's search (LD_LIBRARY_PATH, run paths, system directories)"}};
    const std::string Binding = BindingDirectory();
    const std::string Program = ExecutableDirectory();
    if (!Binding.empty() && Binding != Program)
        Result.push_back({Binding + ProviderFileName, Binding + " (the binding's directory)"});
    if (!Program.empty())
        Result.push_back({Program + ProviderFileName, Program + " (the program's directory)"});
    return Result;
}

// A missing file is what the list of places already says; anything else dlopen reports (a
// file of the wrong architecture, a symbol the provider lacks) is worth showing as it is.
bool SaysOnlyMissing(const std::string& Reason) {
    return Reason.find("No such file or directory") != std::string::npos;
}

// The message table's text first, then what was looked for and where, so that the failure
// says what to fix.
std::string LoadFailureText(const std::vector<TCandidate>& Tried, const std::vector<std::string>& Reasons) {
    std::string Text = SLoadLibraryError;
    Text += ". Looked for ";
    Text += ProviderFileName;
    Text += " in:";
    for (std::size_t I = 0; I < Tried.size(); ++I) {
        Text += "\n  " + Tried[I].Place;
        if (!SaysOnlyMissing(Reasons[I]))
            Text += ": " + Reasons[I];
    }
    Text += "\nSet ROWFEED_DBLIB to the provider's path, or install it where one of these finds it.";
    return Text;
}

// The handle of the first candidate that loads; otherwise raises with every place tried.
void* LoadProvider() {
    const std::vector<TCandidate> Candidates = ProviderCandidates();
    std::vector<std::string> Reasons;
    for (const TCandidate& Candidate : Candidates) {
        if (void* Handle = dlopen(Candidate.File.c_str(), RTLD_NOW | RTLD_LOCAL))
            return Handle;
        const char* Reason = dlerror();
        Reasons.emplace_back(Reason ? Reason : "");
    }
    throw EmvDBLIBError(LoadFailureText(Candidates, Reasons));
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
