// The calls this provider makes on FreeTDS's DB-Library, under names of our own.
//
// FreeTDS's header declares functions with the very names this library exports, so it is
// seen by one translation unit only (freetds.cpp). Everything else talks to FreeTDS through
// the functions below, whose handles are opaque: a Process or Login pointer is FreeTDS's own
// DBPROCESS or LOGINREC, handed on unchanged to the application as ours.
#pragma once

#include <cstdint>
#include <string>

namespace rowfeed::dblib::freetds {

struct Process;
struct Login;

// FreeTDS's numeric value: precision, scale, then a sign byte (1 for negative) and the
// magnitude, most significant byte first, in as many bytes as the precision needs.
struct Numeric {
    std::uint8_t precision = 0;
    std::uint8_t scale = 0;
    std::uint8_t array[33] = {};
};

// One result column as FreeTDS describes it; wire_type is the type on the server's wire.
struct ColumnDescription {
    std::string name;
    std::string actual_name;
    std::string table_name;
    int type = 0;
    int wire_type = 0;
    std::int32_t user_type = 0;
    std::int32_t max_length = 0;
    int precision = 0;
    int scale = 0;
    bool var_length = false;  // FreeTDS's flag: also set for fixed types sent with a length
    bool nullable = false;
    bool case_sensitive = false;
    bool updatable = false;
    bool identity = false;
};

// Loads FreeTDS once per process; false (with the reason in load_error) when it is missing.
bool available();
const std::string& load_error();

// FreeTDS's values of the items, options and codes this provider sets or tells apart.
inline constexpr int item_host = 1;
inline constexpr int item_user = 2;
inline constexpr int item_password = 3;
inline constexpr int item_application = 5;
inline constexpr int item_charset = 10;
inline constexpr int error_server_message = 20018;
inline constexpr int error_connection_failed = 20002;
inline constexpr int error_login_incorrect = 20014;
inline constexpr int error_timeout = 20003;

// Server messages and client errors as FreeTDS reports them, handed to these two functions
// (defined by the handler layer); their results go back to FreeTDS.
int on_server_message(Process* process, std::int32_t number, int state, int severity,
                      const char* text, const char* server, const char* procedure, int line);
int on_client_error(Process* process, int severity, int error, int os_error, const char* text,
                    const char* os_text);
// Whether a report concerns this provider's work: a process it opened, or, for reports without
// a process, a call of the provider running on this thread. Reports on anything else (the
// program's own use of the same FreeTDS) go to the handlers FreeTDS had before ours.
bool belongs_to_provider(Process* process);

int init();
void exit();

Login* login();
void free_login(Login* login);
int set_login_name(Login* login, const char* value, int item);
int set_login_bcp(Login* login, bool enable);
int set_login_packet(Login* login, long size);
int set_login_tds74(Login* login);

Process* open(Login* login, const char* server);
void close(Process* process);
int use(Process* process, const char* database);
bool dead(Process* process);
int socket_of(Process* process);
// The pointer FreeTDS keeps for its user in each process: this provider's state of it.
void* user_data(Process* process);
void set_user_data(Process* process, void* data);
int packet_size(Process* process);
int set_time(int seconds);
int set_login_time(int seconds);

int command(Process* process, const char* text);
void free_buffer(Process* process);
int sql_exec(Process* process);
int sql_send(Process* process);
int sql_ok(Process* process);
int results(Process* process);
int next_row(Process* process);
int cancel(Process* process);
int can_query(Process* process);
int command_row(Process* process);
std::int32_t count(Process* process);
bool is_count(Process* process);

int bind(Process* process, int column, int bind_type, std::int32_t length, std::uint8_t* address);
int null_bind(Process* process, int column, std::int32_t* indicator);
int alt_bind(Process* process, int compute_id, int column, int bind_type, std::int32_t length,
             std::uint8_t* address);

int column_count(Process* process);
int column_type(Process* process, int column);
std::int32_t column_length(Process* process, int column);
const char* column_name(Process* process, int column);
bool describe_column(Process* process, int column, ColumnDescription& description);
bool describe_compute_column(Process* process, int column, int compute_id,
                             ColumnDescription& description);
std::uint8_t* data(Process* process, int column);
std::int32_t data_length(Process* process, int column);
std::uint8_t* return_data(Process* process, int number);

std::int32_t convert(Process* process, int source_type, const std::uint8_t* source,
                     std::int32_t source_length, int target_type, std::uint8_t* target,
                     std::int32_t target_length);
// A conversion into a numeric value of the given precision and scale.
std::int32_t convert_to_numeric(Process* process, int source_type, const std::uint8_t* source,
                                std::int32_t source_length, int target_type, Numeric& target,
                                int precision, int scale);

int rpc_init(Process* process, const char* name, int options);
int rpc_param(Process* process, const char* name, std::uint8_t status, int type,
              std::int32_t max_length, std::int32_t data_length, const std::uint8_t* value);
int rpc_send(Process* process);

int read_text(Process* process, void* buffer, std::int32_t size);
std::uint8_t* text_pointer(Process* process, int column);
std::uint8_t* text_timestamp(Process* process, int column);
int write_text(Process* process, const char* object, const std::uint8_t* pointer,
               std::uint8_t pointer_length, const std::uint8_t* timestamp, bool log,
               std::int32_t size, const std::uint8_t* text);
int more_text(Process* process, std::int32_t size, const std::uint8_t* text);

}  // namespace rowfeed::dblib::freetds
