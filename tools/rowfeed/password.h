// Where the password of a SQL Server login comes from: the environment variable
// ROWFEED_PASSWORD, or a prompt on the terminal with echo off. The password is never shown,
// logged or traced.
#pragma once

#include <optional>
#include <string>

namespace rowfeed::shell {

// ROWFEED_PASSWORD when set (an empty value counts as set).
std::optional<std::string> password_from_environment();

// Asks on the controlling terminal without echo; nullopt when there is no terminal.
std::optional<std::string> prompt_password(const std::string& prompt);

}  // namespace rowfeed::shell
