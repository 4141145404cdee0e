// FreeTDS's DB-Library, loaded privately and called through resolved addresses.
//
// libsybdb is opened with RTLD_LOCAL, so its exports never join the process's global symbols
// where they would meet ours of the same names. Where the sanitizers allow it, RTLD_DEEPBIND
// also makes FreeTDS's calls to itself (dbsqlexec calling dbsqlsend, dbuse calling dbcmd)
// bind inside FreeTDS even when a program has put our exports in its global scope. Both
// sanitizer runtimes refuse RTLD_DEEPBIND; there the handles being FreeTDS's own keeps any
// such interposed call working.
//
// This is the only translation unit that sees FreeTDS's header.
#include "dblib/freetds.h"

#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>

#include <sybfront.h>
#include <sybdb.h>

namespace rowfeed::dblib::freetds {

// convert_to_numeric hands a Numeric to FreeTDS through a cast, so both structs must agree in size
// and in where the array starts. Here that means two leading bytes, an array at offset 2 and 35
// bytes in all. A FreeTDS build with another layout stops the compile instead of corrupting
// values.
static_assert(sizeof(DBNUMERIC) == sizeof(Numeric));
static_assert(offsetof(DBNUMERIC, array) == offsetof(Numeric, array));
// Callers of set_login_name know just the header's own constants, and the item goes to dbsetlname
// unchanged. If a number drifted, a value such as the password would land in another login field.
static_assert(DBSETHOST == item_host && DBSETUSER == item_user && DBSETPWD == item_password &&
              DBSETAPP == item_application && DBSETCHARSET == item_charset);
// The handlers compare the codes FreeTDS reports with these constants. on_client_error, for
// example, lets INT_CONTINUE through for 20003 alone, so a mismatch would change which errors may
// be continued.
static_assert(SYBESMSG == error_server_message && SYBEFCON == error_connection_failed &&
              SYBEPWD == error_login_incorrect && SYBETIME == error_timeout);

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The __has_feature test needs an #if of its own: a preprocessor without that operator cannot
// parse the call, even behind a defined() check on the same line.
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// One resolved address per FreeTDS function used, typed from FreeTDS's own declarations.
#define ROWFEED_FREETDS_FUNCTIONS(X)                                                        \
    X(dbinit) X(dbexit) X(dblogin) X(dbloginfree) X(dbsetlname) X(dbsetlbool) X(dbsetllong) \
    X(dbsetlversion) X(tdsdbopen) X(dbclose) X(dbuse) X(dbdead) X(dbiordesc)               \
    X(dbgetpacket) X(dbsettime) X(dbsetlogintime) X(dbcmd) X(dbfreebuf) X(dbsqlexec)       \
    X(dbsqlsend) X(dbsqlok) X(dbresults) X(dbnextrow) X(dbcancel) X(dbcanquery)            \
    X(dbcmdrow) X(dbcount) X(dbiscount) X(dbbind) X(dbnullbind) X(dbaltbind) X(dbnumcols)  \
    X(dbcoltype) X(dbcollen) X(dbcolname) X(dbcolinfo) X(dbdata) X(dbdatlen) X(dbretdata)  \
    X(dbconvert) X(dbconvert_ps) X(dbrpcinit) X(dbrpcparam) X(dbrpcsend) X(dbreadtext)     \
    X(dbtxptr) X(dbtxtimestamp) X(dbwritetext) X(dbmoretext) X(dbmsghandle) X(dberrhandle)  \
    X(dbsetuserdata) X(dbgetuserdata)

struct Functions {
// X(dbcmd), for example, becomes a member dbcmd of type decltype(&::dbcmd), initially null. The
// leading :: picks FreeTDS's global declaration, and since decltype does not evaluate its operand,
// no link-time reference to libsybdb arises.
#define ROWFEED_FREETDS_MEMBER(name) decltype(&::name) name = nullptr;
    ROWFEED_FREETDS_FUNCTIONS(ROWFEED_FREETDS_MEMBER)
#undef ROWFEED_FREETDS_MEMBER
};

// The casts change the type and nothing else: the address stays the same, so a handle can be
// compared, looked up and passed back as FreeTDS's own, and null stays null.
DBPROCESS* native(Process* process) { return reinterpret_cast<DBPROCESS*>(process); }
LOGINREC* native(Login* login) { return reinterpret_cast<LOGINREC*>(login); }

// The handlers FreeTDS held before ours: when the program itself uses the FreeTDS we share
// (one linked against it gets the same instance from dlopen), its reports still reach them.
std::atomic<MHANDLEFUNC> foreign_message_handler{nullptr};
// Both pointers are atomic because a later init can store them again while a trampoline on another
// thread is loading them.
std::atomic<EHANDLEFUNC> foreign_error_handler{nullptr};

// Routes a message by owner. One that does not concern the provider goes to the foreign handler if
// there is one; without one, it too ends up in on_server_message. The process may be null, in
// which case belongs_to_provider decides by the calling thread.
int message_trampoline(DBPROCESS* process, DBINT number, int state, int severity, char* text,
                       char* server, char* procedure, int line) {
    // Loaded once into a local, so the pointer tested is also the pointer called, even if another
    // thread stores a new one in between.
    const auto foreign = foreign_message_handler.load();
    if (foreign && !belongs_to_provider(reinterpret_cast<Process*>(process)))
        return foreign(process, number, state, severity, text, server, procedure, line);
    return on_server_message(reinterpret_cast<Process*>(process), number, state, severity,
                             text, server, procedure, line);
}

// Uses the same routing as message_trampoline, but here the result steers what FreeTDS does next.
// A foreign handler's answer goes back untouched, while on_client_error first turns INT_CONTINUE
// into INT_CANCEL for anything but a time-out.
int error_trampoline(DBPROCESS* process, int severity, int error, int os_error, char* text,
                     char* os_text) {
    const auto foreign = foreign_error_handler.load();
    if (foreign && !belongs_to_provider(reinterpret_cast<Process*>(process)))
        return foreign(process, severity, error, os_error, text, os_text);
    return on_client_error(reinterpret_cast<Process*>(process), severity, error, os_error, text,
                           os_text);
}

// Holds the outcome of the single load attempt. The wrappers below call through f without testing
// it, so available() must have returned true before any of them is used.
struct Library {
    Functions f;
    std::string error;
    bool loaded = false;

    Library() {
        // RTLD_NOW makes unresolved symbols fail here, where the failure can be reported, rather
        // than at some later call.
        const int flags = RTLD_NOW | RTLD_LOCAL | (sanitized ? 0 : RTLD_DEEPBIND);
        void* handle = dlopen("libsybdb.so.5", flags);
        if (!handle)
            handle = dlopen("libsybdb.so", flags);
        if (!handle) {
            // dlerror clears its message when read and may return null, so it is called once and
            // tested before the string takes it.
            const char* reason = dlerror();
            error = reason ? reason : "libsybdb.so.5 not found";
            return;
        }
        bool complete = true;
// Resolution goes on after a miss, so error names the last function lacking: with dbcount and
// dbtxptr both absent it ends as "FreeTDS lacks dbtxptr". One miss is enough to leave loaded
// false.
#define ROWFEED_FREETDS_RESOLVE(name)                                         \
    f.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));      \
    if (!f.name) {                                                            \
        complete = false;                                                     \
        error = "FreeTDS lacks " #name;                                       \
    }
        ROWFEED_FREETDS_FUNCTIONS(ROWFEED_FREETDS_RESOLVE)
#undef ROWFEED_FREETDS_RESOLVE
        if (!complete)
            return;  // the handle stays open: FreeTDS is never unloaded while we run
        // Must follow the completeness check, since it calls two of the resolved pointers. It
        // reaches them through the member f; the free function f() would re-enter library() while
        // its static is still being constructed.
        install_trampolines();
        loaded = true;
    }

    // Our handlers sit in FreeTDS for the life of the process; the application's handlers
    // are called from them, so FreeTDS never holds a function of the application's.
    void install_trampolines() const {
        // Installing returns the handler that was there before. On a repeat installation that can
        // be our own trampoline; storing it as foreign would make the trampoline call itself
        // endlessly. A null or own result leaves the foreign handler saved earlier in place.
        if (const auto previous = f.dbmsghandle(message_trampoline);
            previous && previous != message_trampoline)
            foreign_message_handler = previous;
        // Tracked apart from the message handler: a program that installed just an error handler
        // gets its errors back, while its messages go to on_server_message.
        if (const auto previous = f.dberrhandle(error_trampoline);
            previous && previous != error_trampoline)
            foreign_error_handler = previous;
    }
};

// The first caller runs the load, and the language makes other threads wait for it. A failed load
// is remembered as well and not tried again.
Library& library() {
    static Library instance;
    return instance;
}

const Functions& f() { return library().f; }

// The length is bounded, so a name without a terminator within MAXCOLNAMELEN + 1 bytes is cut
// there instead of being read further.
void copy_name(std::string& target, const char* source) {
    target.assign(source, strnlen(source, MAXCOLNAMELEN + 1));
}

// Copies everything out, because the record lives on describe's stack and is gone when that
// returns.
void fill(const DBCOL2& column, ColumnDescription& description) {
    copy_name(description.name, column.Name);
    copy_name(description.actual_name, column.ActualName);
    copy_name(description.table_name, column.TableName);
    description.type = column.Type;
    description.wire_type = column.ServerType;
    description.user_type = column.UserType;
    description.max_length = column.MaxLength;
    description.precision = column.Precision;
    description.scale = column.Scale;
    description.var_length = column.VarLength != 0;
    // Any non-zero flag counts as true, so a value of 2 reads the same as 1.
    description.nullable = column.Null != 0;
    description.case_sensitive = column.CaseSensitive != 0;
    description.updatable = column.Updatable != 0;
    description.identity = column.Identity != 0;
}

// Serves both regular and compute columns, with kind telling dbcolinfo which is meant. On failure
// the description is left exactly as the caller passed it.
bool describe(Process* process, CI_TYPE kind, int column, int compute_id,
              ColumnDescription& description) {
    DBCOL2 info;
    // Cleared first, so that a field dbcolinfo does not fill reads as zero or an empty name rather
    // than as leftover stack bytes.
    std::memset(&info, 0, sizeof info);
    // The larger record also brings the type on the wire, which tells varchar from char.
    info.SizeOfStruct = sizeof info;
    // The parameter is typed for the smaller record; the size stored just above is what tells
    // FreeTDS that a DBCOL2 stands behind the pointer.
    if (f().dbcolinfo(native(process), kind, column, compute_id,
                      reinterpret_cast<DBCOL*>(&info)) != SUCCEED)
        return false;
    fill(info, description);
    return true;
}

}  // namespace

bool available() { return library().loaded; }
const std::string& load_error() { return library().error; }

// The trampolines go back in whatever dbinit returned, and the caller gets that result unchanged.
int init() {
    const int result = f().dbinit();
    library().install_trampolines();  // a dbinit after dbexit puts FreeTDS's defaults back
    return result;
}
// Inside this namespace an unqualified exit, close or bind means these wrappers, not the C
// library's functions. The library stays loaded afterwards, so init can be called again.
void exit() { f().dbexit(); }

Login* login() { return reinterpret_cast<Login*>(f().dblogin()); }
void free_login(Login* login) { f().dbloginfree(native(login)); }
// The login settings are read when open connects, so this and the other setters must come before
// it.
int set_login_name(Login* login, const char* value, int item) {
    return f().dbsetlname(native(login), value, item);
}
int set_login_bcp(Login* login, bool enable) {
    return f().dbsetlbool(native(login), enable ? 1 : 0, DBSETBCP);
}
int set_login_packet(Login* login, long size) {
    return f().dbsetllong(native(login), size, DBSETPACKET);
}
int set_login_tds74(Login* login) { return f().dbsetlversion(native(login), DBVERSION_74); }

// FreeTDS's header makes dbopen a macro over tdsdbopen, so the underlying function is called
// directly. Login messages reach the trampolines before this returns, when the process is not yet
// registered; the thread's count of provider calls is what marks them as ours.
Process* open(Login* login, const char* server) {
    // The last argument asks for Microsoft's flavour of the library's behaviour.
    return reinterpret_cast<Process*>(f().tdsdbopen(native(login), server, 1));
}
// The handle is invalid afterwards, so whatever user_data points to must be fetched first.
void close(Process* process) { f().dbclose(native(process)); }
int use(Process* process, const char* database) { return f().dbuse(native(process), database); }
bool dead(Process* process) { return f().dbdead(native(process)) != 0; }
int socket_of(Process* process) { return f().dbiordesc(native(process)); }
void* user_data(Process* process) { return f().dbgetuserdata(native(process)); }
// FreeTDS merely keeps the pointer; what it points to remains the caller's to free.
void set_user_data(Process* process, void* data) {
    f().dbsetuserdata(native(process), static_cast<BYTE*>(data));
}
int packet_size(Process* process) { return f().dbgetpacket(native(process)); }
// Takes no process: the time-out applies to the whole FreeTDS instance, including the program's
// own use of it when the two share one.
int set_time(int seconds) { return f().dbsettime(seconds); }
int set_login_time(int seconds) { return f().dbsetlogintime(seconds); }

// Text accumulates until it is sent: "select 1" followed by " union select 2" goes out as one
// batch.
int command(Process* process, const char* text) { return f().dbcmd(native(process), text); }
void free_buffer(Process* process) { f().dbfreebuf(native(process)); }
int sql_exec(Process* process) { return f().dbsqlexec(native(process)); }
// Sends without waiting for the answer, so sql_ok has to follow before results; sql_exec does both
// steps.
int sql_send(Process* process) { return f().dbsqlsend(native(process)); }
int sql_ok(Process* process) { return f().dbsqlok(native(process)); }
int results(Process* process) { return f().dbresults(native(process)); }
int next_row(Process* process) { return f().dbnextrow(native(process)); }
int cancel(Process* process) { return f().dbcancel(native(process)); }
// Drops the remaining rows of the current result, whereas cancel gives up the whole batch.
int can_query(Process* process) { return f().dbcanquery(native(process)); }
int command_row(Process* process) { return f().dbcmdrow(native(process)); }
std::int32_t count(Process* process) { return f().dbcount(native(process)); }
bool is_count(Process* process) { return f().dbiscount(native(process)) != 0; }

// The address must stay valid as long as rows are fetched, because next_row writes the converted
// value there.
int bind(Process* process, int column, int bind_type, std::int32_t length,
         std::uint8_t* address) {
    return f().dbbind(native(process), column, bind_type, length, address);
}
int null_bind(Process* process, int column, std::int32_t* indicator) {
    return f().dbnullbind(native(process), column, indicator);
}
// The compute id comes before the column here, but after it in describe_compute_column. Both are
// ints, so the compiler will not notice a swap.
int alt_bind(Process* process, int compute_id, int column, int bind_type, std::int32_t length,
             std::uint8_t* address) {
    return f().dbaltbind(native(process), compute_id, column, bind_type, length, address);
}

int column_count(Process* process) { return f().dbnumcols(native(process)); }
int column_type(Process* process, int column) { return f().dbcoltype(native(process), column); }
std::int32_t column_length(Process* process, int column) {
    return f().dbcollen(native(process), column);
}
const char* column_name(Process* process, int column) {
    return f().dbcolname(native(process), column);
}
bool describe_column(Process* process, int column, ColumnDescription& description) {
    return describe(process, CI_REGULAR, column, 0, description);
}
bool describe_compute_column(Process* process, int column, int compute_id,
                             ColumnDescription& description) {
    return describe(process, CI_ALTERNATE, column, compute_id, description);
}
// Points into FreeTDS's own row storage: it must not be freed, and the bytes have to be copied
// before the next row is fetched. Take the size from data_length, as the data carries no
// terminator.
std::uint8_t* data(Process* process, int column) { return f().dbdata(native(process), column); }
std::int32_t data_length(Process* process, int column) {
    return f().dbdatlen(native(process), column);
}
std::uint8_t* return_data(Process* process, int number) {
    return f().dbretdata(native(process), number);
}

std::int32_t convert(Process* process, int source_type, const std::uint8_t* source,
                     std::int32_t source_length, int target_type, std::uint8_t* target,
                     std::int32_t target_length) {
    return f().dbconvert(native(process), source_type, source, source_length, target_type,
                         target, target_length);
}
std::int32_t convert_to_numeric(Process* process, int source_type, const std::uint8_t* source,
                                std::int32_t source_length, int target_type, Numeric& target,
                                int precision, int scale) {
    // The wanted precision and scale travel here, not in target: a call with 10 and 2 asks for ten
    // digits, two of them after the point.
    DBTYPEINFO info{precision, scale};
    return f().dbconvert_ps(native(process), source_type, source, source_length, target_type,
                            reinterpret_cast<BYTE*>(&target), sizeof target, &info);
}

// The options are narrowed to DBSMALLINT, so they must fit in 16 bits. The order of calls is
// rpc_init, rpc_param for each parameter, rpc_send, then sql_ok.
int rpc_init(Process* process, const char* name, int options) {
    return f().dbrpcinit(native(process), name, static_cast<DBSMALLINT>(options));
}
int rpc_param(Process* process, const char* name, std::uint8_t status, int type,
              std::int32_t max_length, std::int32_t data_length, const std::uint8_t* value) {
    // FreeTDS takes the value through a non-const pointer but only reads it.
    return f().dbrpcparam(native(process), name, status, type, max_length, data_length,
                          const_cast<BYTE*>(value));
}
int rpc_send(Process* process) { return f().dbrpcsend(native(process)); }

int read_text(Process* process, void* buffer, std::int32_t size) {
    return f().dbreadtext(native(process), buffer, size);
}
std::uint8_t* text_pointer(Process* process, int column) {
    return f().dbtxptr(native(process), column);
}
std::uint8_t* text_timestamp(Process* process, int column) {
    return f().dbtxtimestamp(native(process), column);
}
// The pointer and timestamp identify the stored value and normally come from text_pointer and
// text_timestamp on a row selected earlier.
int write_text(Process* process, const char* object, const std::uint8_t* pointer,
               std::uint8_t pointer_length, const std::uint8_t* timestamp, bool log,
               std::int32_t size, const std::uint8_t* text) {
    // As with rpc_param, FreeTDS only reads through these pointers.
    return f().dbwritetext(native(process), const_cast<char*>(object),
                           const_cast<BYTE*>(pointer), pointer_length,
                           const_cast<BYTE*>(timestamp), log ? 1 : 0, size,
                           const_cast<BYTE*>(text));
}
// Sends one piece of a value whose total size was given to write_text. The pieces must add up to
// that total: 10 bytes could go as 4, 4 and 2.
int more_text(Process* process, std::int32_t size, const std::uint8_t* text) {
    return f().dbmoretext(native(process), size, text);
}

}  // namespace rowfeed::dblib::freetds
