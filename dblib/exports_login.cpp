// The entry points of start and end, login records, handlers and connections.
//
// Login items are Microsoft's (1 host, 2 user, 3 password, 4 application, 7 trusted,
// 9 version). The user name and password are kept here and presented at each dbopen: the
// embedded server takes its own secret instead, and a trusted login presents neither.
//
// A trusted login leaves the name and password empty, so that FreeTDS uses its integrated
// login (Kerberos against a real server). Where that fails and the server is on this machine,
// the login is tried once more as the process's OS user with no password: the local server
// accepts that only from a socket of its own OS user, as peer authentication does.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "dblib/embedded_server.h"
#include "dblib/entry_points.h"
#include "dblib/handlers.h"
#include "dblib/handles.h"
#include "dblib/server_name.h"

using namespace mvSQLdb;
namespace ft = rowfeed::dblib::freetds;
namespace dl = rowfeed::dblib;
using dl::native;
using dl::state_of;

namespace {

void present_credentials(LOGINREC* login, const std::string& user, const std::string& password) {
    ft::set_login_name(native(login), user.c_str(), ft::item_user);
    ft::set_login_name(native(login), password.c_str(), ft::item_password);
}

// The user this process runs as; empty when the system has no name for it.
std::string os_user_name() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->pw_name;
    return {};
}

// The host of a name FreeTDS connects to: "host:port", "host\instance", "[v6]:port" or a
// host alone. An IPv6 address has colons of its own, so only a single colon ends the host.
std::string host_of(std::string_view name) {
    if (!name.empty() && name.front() == '[') {
        const std::size_t close = name.find(']');
        if (close == std::string_view::npos)
            return {};
        return std::string(name.substr(1, close - 1));
    }
    name = name.substr(0, name.find('\\'));
    if (name.find(':') == name.rfind(':'))
        name = name.substr(0, name.find(':'));
    return std::string(name);
}

// Only names that are this machine by their spelling: 127.0.0.0/8 (plain or IPv4-mapped), ::1
// and "localhost". A name from FreeTDS's configuration could be anywhere, so it is not taken
// for one.
bool is_loopback_host(std::string_view freetds_name) {
    const std::string host = host_of(freetds_name);
    std::string lower;
    for (char c : host)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "localhost")
        return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) != 1)
        return false;
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

// The OS user name a trusted login falls back to when the integrated login fails; empty when
// there is no second attempt to make.
std::string peer_login_name(const dl::LoginState& state, const dl::ServerTarget& target) {
    if (!state.trusted || target.embedded || !is_loopback_host(target.freetds_name))
        return {};
    return os_user_name();
}

ft::Process* open_process(LOGINREC* login, const std::string& address, dl::Reporting reporting) {
    dl::LoginAttempt attempt(reporting);
    return ft::open(native(login), address.empty() ? nullptr : address.c_str());
}

// The address FreeTDS is to connect to, with the credentials for it in the login record;
// empty when the embedded server could not be started (reported already).
bool prepare_login(LOGINREC* login, const dl::LoginState& state, const dl::ServerTarget& target,
                   std::string& address) {
    if (!target.embedded) {
        address = target.freetds_name;
        if (state.trusted)  // FreeTDS then logs in with the integrated login it has
            present_credentials(login, "", "");
        else
            present_credentials(login, state.user, state.password);
        return true;
    }
    try {
        // The embedded server is private to this process: the provider presents the server's
        // own secret; the application's user name and password do not apply.
        const auto endpoint = dl::embedded_server(target.data_dir);
        present_credentials(login, endpoint.login, endpoint.password);
        address = endpoint.address;
        return true;
    } catch (const std::exception& e) {
        const std::string reason = std::string("Unable to start the local server: ") + e.what();
        dl::report_client_error(nullptr, dl::severity_communication, dl::error_cannot_connect,
                                reason.c_str());
        return false;
    }
}

}  // namespace

ROWFEED_ENTRY_POINT const char* dbinit() {
    dl::ProviderCall call;
    if (!ft::available()) {
        const std::string reason = "cannot load FreeTDS: " + ft::load_error();
        dl::report_client_error(nullptr, dl::severity_communication, dl::error_cannot_connect,
                                reason.c_str());
        return nullptr;
    }
    return ft::init() == SUCCEED ? "DB-Library (Rowfeed over FreeTDS)" : nullptr;
}

ROWFEED_ENTRY_POINT void dbexit() {
    if (!ft::available())
        return;
    ft::exit();  // closes every process
    dl::remove_all_processes();
}

ROWFEED_ENTRY_POINT void dbwinexit() {}  // nothing is held per application on this platform

ROWFEED_ENTRY_POINT LOGINREC* dblogin() {
    if (!ft::available())
        return nullptr;
    ft::Login* login = ft::login();
    if (!login)
        return nullptr;
    // TDS 7.4, which the local server speaks and SQL Server accepts, and UTF-8 on the client
    // side, so that text of any language round-trips.
    ft::set_login_tds74(login);
    ft::set_login_name(login, "UTF-8", ft::item_charset);
    dl::add_login(login);
    return reinterpret_cast<LOGINREC*>(login);
}

ROWFEED_ENTRY_POINT RETCODE dbsetlname(LOGINREC* login, const char* value, int item) {
    if (!login)
        return FAIL;
    const char* text = value ? value : "";
    auto& state = state_of(login);
    std::lock_guard guard(state.lock);
    switch (item) {
    case DBSETHOST:
        return ft::set_login_name(native(login), text, ft::item_host);
    case DBSETAPP:
        return ft::set_login_name(native(login), text, ft::item_application);
    case DBSETUSER:
        state.user = text;
        return SUCCEED;
    case DBSETPWD:
        state.password = text;
        return SUCCEED;
    case DBSETSECURE:
        state.trusted = true;
        return SUCCEED;
    case DBSETVERSION:
        // The protocol is always TDS 7.4 (set by dblogin), which serves what 6.0 asked for.
        return SUCCEED;
    default:
        return FAIL;
    }
}

ROWFEED_ENTRY_POINT void dbfreelogin(LOGINREC* login) {
    if (!login)
        return;
    dl::remove_login(login);
    ft::free_login(native(login));
}

ROWFEED_ENTRY_POINT RETCODE bcp_setl(LOGINREC* login, DBBOOL enable) {
    return login ? ft::set_login_bcp(native(login), enable != 0) : FAIL;
}

ROWFEED_ENTRY_POINT RETCODE dbsetlpacket(LOGINREC* login, DBUSMALLINT packet_size) {
    return login ? ft::set_login_packet(native(login), packet_size) : FAIL;
}

ROWFEED_ENTRY_POINT RETCODE dbsettime(int seconds) {
    return ft::available() ? ft::set_time(seconds) : FAIL;
}

ROWFEED_ENTRY_POINT RETCODE dbsetlogintime(int seconds) {
    return ft::available() ? ft::set_login_time(seconds) : FAIL;
}

ROWFEED_ENTRY_POINT DBMSGHANDLE_PROC dbmsghandle(DBMSGHANDLE_PROC handler) {
    ft::available();  // FreeTDS, once loaded, calls ours, and ours the application's
    return dl::install_message_handler(handler);
}

ROWFEED_ENTRY_POINT DBERRHANDLE_PROC dberrhandle(DBERRHANDLE_PROC handler) {
    ft::available();
    return dl::install_error_handler(handler);
}

ROWFEED_ENTRY_POINT DBMSGHANDLE_PROC dbprocmsghandle(DBPROCESS* process, DBMSGHANDLE_PROC handler) {
    if (!process)
        return nullptr;
    return state_of(process).message_handler.exchange(handler);
}

ROWFEED_ENTRY_POINT DBPROCESS* dbopen(LOGINREC* login, const char* server) {
    if (!login || !ft::available())
        return nullptr;
    const auto target = dl::parse_server_name(server ? server : "");
    auto& state = state_of(login);
    std::lock_guard guard(state.lock);
    std::string address;
    if (!prepare_login(login, state, target, address))
        return nullptr;
    const std::string peer_name = peer_login_name(state, target);
    // The application hears of the first attempt only when no second one follows it.
    const auto first = peer_name.empty() ? dl::Reporting::to_application : dl::Reporting::withheld;
    ft::Process* process = open_process(login, address, first);
    if (!process && !peer_name.empty()) {
        present_credentials(login, peer_name, "");
        process = open_process(login, address, dl::Reporting::to_application);
    }
    // The password stays in our record only, not in FreeTDS's between logins.
    ft::set_login_name(native(login), "", ft::item_password);
    if (!process)
        return nullptr;
    auto* handle = reinterpret_cast<DBPROCESS*>(process);
    ft::set_user_data(process, &dl::add_process(handle));
    return handle;
}

ROWFEED_ENTRY_POINT void dbclose(DBPROCESS* process) {
    if (!process)
        return;
    ft::close(native(process));
    dl::remove_process(process);
}

ROWFEED_ENTRY_POINT RETCODE dbuse(DBPROCESS* process, const char* database) {
    if (!process)
        return FAIL;
    // No name keeps the login's default database rather than sending a statement that fails.
    if (!database || !*database)
        return SUCCEED;
    return ft::use(native(process), database);
}

ROWFEED_ENTRY_POINT BOOL dbdead(DBPROCESS* process) {
    return !process || ft::dead(native(process)) ? DB_TRUE : DB_FALSE;
}

ROWFEED_ENTRY_POINT int dbgetpacket(DBPROCESS* process) {
    return process ? ft::packet_size(native(process)) : 0;
}
