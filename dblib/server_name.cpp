// Server names as users write them for SQL Server, mapped onto what FreeTDS understands.
#include "dblib/server_name.h"

#include <cctype>

namespace rowfeed::dblib {

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool all_digits(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

}  // namespace

ServerTarget parse_server_name(std::string_view name) {
    ServerTarget target;
    constexpr std::string_view local = "local";
    if (equals_ignoring_case(name, local)) {
        target.embedded = true;
        return target;
    }
    if (name.size() > local.size() && name[local.size()] == ':' &&
        equals_ignoring_case(name.substr(0, local.size()), local)) {
        const std::string_view dir = name.substr(local.size() + 1);
        // "local:1433" is a host called local on a port, not a directory called 1433.
        if (!all_digits(dir)) {
            target.embedded = true;
            target.data_dir = std::filesystem::path(std::string(dir));
            return target;
        }
    }
    // SQL Server's own notation puts a comma before the port; FreeTDS takes a colon.
    const std::size_t comma = name.rfind(',');
    if (comma != std::string_view::npos && comma > 0 && all_digits(name.substr(comma + 1))) {
        target.freetds_name = std::string(name.substr(0, comma)) + ":" +
                              std::string(name.substr(comma + 1));
        return target;
    }
    target.freetds_name = std::string(name);
    return target;
}

}  // namespace rowfeed::dblib
