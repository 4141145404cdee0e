// rowfeed-server: the local server as a program, for any TDS client to connect to.
// Passwords come from the environment or from a file it names, never from the command line;
// a login without one stops the start.
#include "server/Server.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// The data directory, port 1433 and login sa named in this text are set further down in this file;
// a change to one of them has to be made in both places.
const char* const usage =
    "usage: rowfeed-server [--data DIR] [--listen ADDR] [--port N] [--login NAME]... "
    "[--allow-remote]\n"
    "                      [--max-connections N] [--login-timeout SECONDS] [--allow-trusted]\n"
    "                      [--tls-cert FILE --tls-key FILE] [--tls-required] [--no-tls]\n"
    "  --data DIR     data directory (default $XDG_DATA_HOME/rowfeed or ~/.local/share/rowfeed);\n"
    "                 one the server creates is mode 0700, its database files 0600\n"
    "  --listen ADDR  default 127.0.0.1; not loopback also needs --allow-remote\n"
    "  --port N       default 1433; 0 picks a free port\n"
    "  --login NAME   repeatable, default sa; password from ROWFEED_PASSWORD_<NAME>, else\n"
    "                 ROWFEED_PASSWORD; a variable with _FILE appended names a file whose\n"
    "                 first line is the password\n"
    "  --max-connections N\n"
    "                 sessions at once, default 1000; a client past them is refused (17809)\n"
    "  --login-timeout SECONDS\n"
    "                 time a client has from connecting to being logged in, default 30\n"
    "  --allow-trusted\n"
    "                 accept trusted logins: a login with integrated security, no user name,\n"
    "                 or this server's OS user name and no password, from a loopback socket\n"
    "                 owned by the OS user the server runs as; it then runs as that user.\n"
    "                 Off by default, and never accepted while the server runs as root\n"
    "  --tls-cert FILE\n"
    "                 PEM certificate (chain) for encrypted connections; with --tls-key\n"
    "  --tls-key FILE\n"
    "                 its PEM private key, refused when other users may read it. Without\n"
    "                 both, a self-signed pair is made on first start in the data directory\n"
    "                 (tls-cert.pem, tls-key.pem with mode 0600)\n"
    "  --tls-required\n"
    "                 refuse clients that do not encrypt the whole session\n"
    "  --no-tls       do not offer encryption\n";

std::filesystem::path default_data_dir() {
    // An empty XDG_DATA_HOME counts as unset. With neither variable set the path is
    // ./.local/share/rowfeed, relative to the directory the server was started in.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "rowfeed";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : ".") / ".local" / "share" / "rowfeed";
}

std::string password_variable(const std::string& login) {
    std::string name = "ROWFEED_PASSWORD_";
    // Letters go to upper case and whatever is not a letter or digit becomes an underscore: sa
    // gives ROWFEED_PASSWORD_SA, web-app gives ROWFEED_PASSWORD_WEB_APP. Logins that differ only
    // in case or punctuation therefore share one variable.
    for (char c : login)
        name += std::isalnum(static_cast<unsigned char>(c))
                    ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                    : '_';
    return name;
}

// The value of VARIABLE, else the first line of the file that VARIABLE_FILE names.
std::string setting(const std::string& variable) {
    // The variable wins over the file, and an empty one counts as unset.
    if (const char* p = std::getenv(variable.c_str()); p && *p)
        return p;
    const char* file = std::getenv((variable + "_FILE").c_str());
    if (!file || !*file)
        return {};
    std::ifstream in(file);
    std::string line;
    // A file that cannot be opened and one that is wholly empty are treated alike. For a login's
    // own variable the empty result then sends password_for on to the shared ROWFEED_PASSWORD.
    if (!in || !std::getline(in, line)) {
        std::cerr << "rowfeed-server: cannot read the password file named by " << variable
                  << "_FILE\n";
        return {};
    }
    // getline strips only the newline, so a file with CRLF line ends would otherwise leave a
    // carriage return in the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

std::string password_for(const std::string& login) {
    std::string password = setting(password_variable(login));
    return password.empty() ? setting("ROWFEED_PASSWORD") : password;
}

// A whole number from min to max, or nothing.
std::optional<long> number_in(const std::string& text, long min, long max) {
    char* end = nullptr;
    // strtol reports overflow through errno but does not clear it on success, so it is zeroed
    // first.
    errno = 0;
    long n = std::strtol(text.c_str(), &end, 10);
    // The end pointer rejects trailing text, so 80x gives nothing. The test for empty text is
    // needed because strtol stops at the terminator there too and returns 0, which would pass as a
    // port.
    if (text.empty() || *end != '\0' || errno != 0 || n < min || n > max)
        return std::nullopt;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    rowfeed::server::ServerOptions options;
    // Defaults go in before the arguments are read, so that an argument replaces them. Of a
    // repeated option the last value counts, except for --login, which collects.
    options.port = 1433;
    options.data_dir = default_data_dir();
    // Like SQL Server, the program always offers encryption, at least for the login.
    options.tls = true;
    std::vector<std::string> logins;
    bool allow_trusted = false;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves i onto it, so the loop does not
        // read it again as an option; call it once per option. The returned reference stays good
        // because args is not changed after it is built. Exits with status 2 when nothing follows
        // the option.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) {
                std::cerr << "rowfeed-server: " << a << " needs a value\n" << usage;
                std::exit(2);
            }
            return args[++i];
        };
        if (a == "--data") {
            options.data_dir = value();
        } else if (a == "--listen") {
            options.listen_address = value();
        } else if (a == "--port") {
            const std::string& v = value();
            auto port = number_in(v, 0, 65535);
            if (!port) {
                std::cerr << "rowfeed-server: bad port '" << v << "'\n";
                return 2;
            }
            // number_in has already bounded the value to 0 through 65535, so the cast loses
            // nothing.
            options.port = static_cast<std::uint16_t>(*port);
        } else if (a == "--max-connections") {
            const std::string& v = value();
            auto n = number_in(v, 1, 32767);
            if (!n) {
                std::cerr << "rowfeed-server: bad connection limit '" << v << "' (1 to 32767)\n";
                return 2;
            }
            options.max_connections = static_cast<std::size_t>(*n);
        } else if (a == "--login-timeout") {
            const std::string& v = value();
            auto n = number_in(v, 1, 3600);
            if (!n) {
                std::cerr << "rowfeed-server: bad login time-out '" << v << "' (1 to 3600 seconds)\n";
                return 2;
            }
            options.login_timeout = std::chrono::seconds(*n);
        } else if (a == "--allow-trusted") {
            allow_trusted = true;
        } else if (a == "--login") {
            logins.push_back(value());
        } else if (a == "--tls-cert") {
            options.tls_cert = value();
        } else if (a == "--tls-key") {
            options.tls_key = value();
        } else if (a == "--tls-required") {
            options.tls_required = true;
        } else if (a == "--no-tls") {
            options.tls = false;
        } else if (a == "--allow-remote") {
            options.allow_remote = true;
        } else if (a == "--help" || a == "-h") {
            std::cout << usage;
            return 0;
        } else {
            std::cerr << "rowfeed-server: unknown argument '" << a << "'\n" << usage;
            return 2;
        }
    }
    // Checked after the loop because the options may come in either order.
    if (!options.tls && (options.tls_required || !options.tls_cert.empty())) {
        std::cerr << "rowfeed-server: --no-tls contradicts --tls-required and --tls-cert\n";
        return 2;
    }
    // A trusted login runs as the server's own OS user: as root that would be anyone's.
    if (allow_trusted && geteuid() == 0) {
        std::cerr << "rowfeed-server: running as root, trusted logins stay off\n";
        allow_trusted = false;
    }
    options.trusted_same_user = allow_trusted;
    // sa is added only when no --login was given; naming another login leaves it out.
    if (logins.empty())
        logins.push_back("sa");
    for (const auto& name : logins) {
        std::string password = password_for(name);
        // This runs before the server object is built, so a missing password ends the program with
        // status 2 before it can serve anyone.
        if (password.empty()) {
            std::cerr << "rowfeed-server: login '" << name << "' has no password: set "
                      << password_variable(name) << " or ROWFEED_PASSWORD\n";
            return 2;
        }
        options.logins.push_back({name, password});
    }

    // Every thread inherits the blocked signals, so only the wait below receives them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // sigwait relies on the signals being blocked: a SIGTERM that arrives during start-up stays
    // pending and is picked up by the wait, where its default action would have ended the process
    // without stop().
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    try {
        rowfeed::server::Server server(options);
        // The port is asked of the server, not taken from the options, because port 0 lets it pick
        // one. endl flushes, so a parent reading the output through a pipe sees the line at once.
        std::cout << "listening on " << server.address() << ":" << server.port() << std::endl;
        int received = 0;
        // The main thread sleeps here until SIGINT or SIGTERM arrives; which of the two it was
        // makes no difference to the shutdown.
        sigwait(&stop_signals, &received);
        server.stop();
    } catch (const std::exception& e) {
        // Failures of the server end with status 1, apart from status 2 for bad arguments or a
        // missing password.
        std::cerr << "rowfeed-server: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
