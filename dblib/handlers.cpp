// Handing FreeTDS's server messages and client errors to the application's handlers.
#include "dblib/handlers.h"

#include <atomic>
#include <cstdint>

#include "dblib/freetds.h"
#include "dblib/state.h"

namespace rowfeed::dblib {

namespace {

std::atomic<mvSQLdb::DBMSGHANDLE_PROC> application_message_handler{nullptr};
std::atomic<mvSQLdb::DBERRHANDLE_PROC> application_error_handler{nullptr};

thread_local int provider_calls = 0;
thread_local bool logging_in = false;
thread_local bool server_refused_login = false;
thread_local bool reports_withheld = false;

constexpr int error_general_server = 10007;

struct ErrorNumber {
    int freetds;
    int microsoft;
};

constexpr ErrorNumber error_numbers[] = {
    {20010, 10000},  // out of memory
    {20014, 10003},  // login incorrect
    {20009, 10004},  // unable to connect
    {20002, 10004},  // connection failed
    {20047, 10005},  // process dead or not enabled
    {20018, error_general_server},
    {20004, 10010},  // read from the server failed
    {20017, 10010},  // unexpected end of the server's answer: a read that failed
    {20003, 10024},  // time-out
    {20006, 10025},  // write to the server failed
};

bool refusal_of_login(int freetds_error) {
    return freetds_error == freetds::error_connection_failed ||
           freetds_error == freetds::error_login_incorrect;
}

}  // namespace

mvSQLdb::DBMSGHANDLE_PROC install_message_handler(mvSQLdb::DBMSGHANDLE_PROC handler) {
    return application_message_handler.exchange(handler);
}

mvSQLdb::DBERRHANDLE_PROC install_error_handler(mvSQLdb::DBERRHANDLE_PROC handler) {
    return application_error_handler.exchange(handler);
}

int microsoft_error_number(int freetds_error) {
    for (const auto& n : error_numbers)
        if (n.freetds == freetds_error)
            return n.microsoft;
    return freetds_error;
}

int report_client_error(mvSQLdb::DBPROCESS* process, int severity, int error, const char* text) {
    const auto handler = application_error_handler.load();
    return handler ? handler(process, severity, error, -1, text, nullptr) : mvSQLdb::INT_CANCEL;
}

ProviderCall::ProviderCall() { ++provider_calls; }
ProviderCall::~ProviderCall() { --provider_calls; }

bool freetds::belongs_to_provider(Process* process) {
    // Inside dbopen the new process is not registered yet, and the login's messages are ours.
    return provider_calls > 0 || (process && find_process(process) != nullptr);
}

LoginAttempt::LoginAttempt(Reporting reporting) {
    logging_in = true;
    server_refused_login = false;
    reports_withheld = reporting == Reporting::withheld;
}

LoginAttempt::~LoginAttempt() {
    logging_in = false;
    server_refused_login = false;
    reports_withheld = false;
}

int freetds::on_server_message(Process* process, std::int32_t number, int state, int severity,
                               const char* text, const char* server, const char* procedure,
                               int line) {
    if (logging_in && severity > 10)
        server_refused_login = true;
    if (reports_withheld)
        return 0;
    auto handler = application_message_handler.load();
    if (const ProcessState* own = process ? find_process(process) : nullptr)
        if (const auto specific = own->message_handler.load())
            handler = specific;
    if (!handler)
        return 0;
    return handler(reinterpret_cast<mvSQLdb::DBPROCESS*>(process), number, state, severity, text,
                   server, procedure, static_cast<mvSQLdb::DBUSMALLINT>(line));
}

int freetds::on_client_error(Process* process, int severity, int error, int os_error,
                             const char* text, const char* os_text) {
    const auto handler = reports_withheld ? nullptr : application_error_handler.load();
    if (!handler)
        return mvSQLdb::INT_CANCEL;
    int number = microsoft_error_number(error);
    if (logging_in && server_refused_login && refusal_of_login(error))
        number = error_general_server;
    const char* own_text = microsoft_error_text(number);
    const int result = handler(reinterpret_cast<mvSQLdb::DBPROCESS*>(process), severity, number,
                               os_error, own_text ? own_text : text, operating_system_text(os_error, os_text));
    // Continuing is possible only after a time-out; for any other error FreeTDS would take it
    // as a request to end the program, where the caller meant the call to fail.
    if (result == mvSQLdb::INT_CONTINUE && error != freetds::error_timeout)
        return mvSQLdb::INT_CANCEL;
    return result;
}

}  // namespace rowfeed::dblib
