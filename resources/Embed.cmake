# Writes OUTPUT, a C++ file holding every file of INPUTS (separated by commas) as a named resource (the file's name
# without its extension) and RegisterRowfeedResources(), which registers them all.
string(REPLACE "," ";" INPUTS "${INPUTS}")
set(body "")
set(calls "")
set(n 0)
foreach(input ${INPUTS})
  get_filename_component(name ${input} NAME_WE)
  file(READ ${input} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "const char Resource${n}[${size}] = {${bytes}};\n")
  string(APPEND calls "    host::RegisterResource(\"${name}\", std::string_view(Resource${n}, ${size}));\n")
  math(EXPR n "${n} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp
"// Generated from resources/ by Embed.cmake; do not edit.
#include \"resources/Resources.h\"

#include \"host/forms/Resources.h\"

#include <mutex>

namespace rowfeed {
namespace {
${body}}

void RegisterRowfeedResources()
{
    static std::once_flag Once;
    std::call_once(Once, [] {
${calls}    });
}
}
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
