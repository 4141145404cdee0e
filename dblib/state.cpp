// The registries of per-handle state.
#include "dblib/state.h"

#include <mutex>
#include <unordered_map>

namespace rowfeed::dblib {

namespace {

// The lock guards the map alone, not the state that add and find hand out. A returned reference or
// pointer holds until its handle is removed, added again or the registry cleared.
template <typename State>
struct Registry {
    std::mutex lock;
    std::unordered_map<const void*, std::unique_ptr<State>> states;

    State& add(const void* handle) {
        std::lock_guard guard(lock);
        auto& slot = states[handle];
        slot = std::make_unique<State>();  // a reused address starts afresh
        return *slot;
    }
    State* find(const void* handle) {
        std::lock_guard guard(lock);
        const auto it = states.find(handle);
        return it == states.end() ? nullptr : it->second.get();
    }
    void remove(const void* handle) {
        // Declared before the guard and so destroyed after it: the state's destructor runs once
        // the lock is released, and other threads don't wait for it. clear does the same with the
        // whole map.
        std::unique_ptr<State> dropped;
        std::lock_guard guard(lock);
        const auto it = states.find(handle);
        if (it != states.end()) {
            dropped = std::move(it->second);
            states.erase(it);
        }
    }
    void clear() {
        std::unordered_map<const void*, std::unique_ptr<State>> dropped;
        std::lock_guard guard(lock);
        dropped.swap(states);
    }
};

// A function-local static is built on first use, once even when threads race for it.
Registry<ProcessState>& processes() {
    static Registry<ProcessState> registry;
    return registry;
}

Registry<LoginState>& logins() {
    static Registry<LoginState> registry;
    return registry;
}

}  // namespace

LoginState::~LoginState() {
    // Writing through volatile keeps the compiler from dropping these stores as dead, since the
    // string is freed right afterwards.
    volatile char* p = password.data();
    for (std::size_t i = 0; i < password.size(); ++i)
        p[i] = 0;
}

ProcessState& add_process(const void* handle) {
    ProcessState& state = processes().add(handle);
    // state_of trusts a process's user pointer only when this field equals the process, so it must
    // be set before the state is used.
    state.handle = handle;
    return state;
}
ProcessState* find_process(const void* handle) { return processes().find(handle); }
void remove_process(const void* handle) { processes().remove(handle); }
void remove_all_processes() { processes().clear(); }

LoginState& add_login(const void* handle) { return logins().add(handle); }
LoginState* find_login(const void* handle) { return logins().find(handle); }
void remove_login(const void* handle) { logins().remove(handle); }

}  // namespace rowfeed::dblib
