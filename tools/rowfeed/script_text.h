// A script file's bytes as UTF-8 text. Scripts are read as UTF-8, with or without the byte
// order mark that some editors write, or as UTF-16 in either byte order when they start
// with its byte order mark, as Windows tools save "Unicode" files.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace rowfeed::shell {

class ScriptTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raises ScriptTextError for UTF-16 that is cut off or holds an unpaired surrogate.
std::string script_text(std::string_view bytes);

}  // namespace rowfeed::shell
