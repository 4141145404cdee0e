/*
 * Keeps one process-wide table of live sessions behind a mutex: constructing a registration claims
 * a spid, the setters fill in its entry, and destruction frees the number for reuse.
 */
#include "server/engine/SessionList.h"

#include <map>
#include <mutex>

namespace rowfeed::server {

namespace {

constexpr int first_spid = 51;

struct Sessions {
    std::mutex mutex;
    std::map<int, SessionEntry> entries;
};

// Never destroyed: an embedded server's sessions may end after the process's statics.
Sessions& sessions() {
    static Sessions* const list = new Sessions;
    return *list;
}

// Runs change with the non-recursive mutex held, so it must not call back into the list. An
// unregistered spid would gain a blank entry.
template <typename Change>
void change_entry(int spid, Change change) {
    Sessions& list = sessions();
    const std::lock_guard<std::mutex> lock(list.mutex);
    change(list.entries[spid]);
}

}  // namespace

SessionRegistration::SessionRegistration() {
    Sessions& list = sessions();
    const std::lock_guard<std::mutex> lock(list.mutex);
    int spid = first_spid;
    // Keys come in ascending order, so the first mismatch is the lowest gap: with 51, 52 and 54
    // taken, the loop stops at 54 with spid 53.
    for (const auto& [taken, entry] : list.entries) {
        if (taken != spid) break;
        ++spid;
    }
    list.entries[spid].spid = spid;
    spid_ = spid;
}

SessionRegistration::~SessionRegistration() {
    Sessions& list = sessions();
    const std::lock_guard<std::mutex> lock(list.mutex);
    list.entries.erase(spid_);
}

void SessionRegistration::set_login(const std::string& login) {
    change_entry(spid_, [&](SessionEntry& e) { e.login = login; });
}

void SessionRegistration::set_client(const std::string& host, const std::string& program) {
    change_entry(spid_, [&](SessionEntry& e) {
        e.host = host;
        e.program = program;
    });
}

void SessionRegistration::set_database(const std::string& database) {
    change_entry(spid_, [&](SessionEntry& e) { e.database = database; });
}

std::vector<SessionEntry> SessionRegistration::all() {
    Sessions& list = sessions();
    const std::lock_guard<std::mutex> lock(list.mutex);
    std::vector<SessionEntry> out;
    // Copies in spid order, so the caller reads a snapshot without the lock.
    for (const auto& [spid, entry] : list.entries) out.push_back(entry);
    return out;
}

}  // namespace rowfeed::server
