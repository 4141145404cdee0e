// Raising the framework's EDatabaseError with the name of the component it concerns in
// front of the message ("Query1: No field named 'X'"), as the host does; a component
// without a name gives the bare message.
#pragma once

#include "host/sysutils/Exceptions.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace host {

class TComponent;

[[noreturn]] void DatabaseError(const std::string& Message, const TComponent* Component);
[[noreturn]] void DatabaseErrorFmt(std::string_view Fmt, std::initializer_list<TFormatArg> Args,
                                   const TComponent* Component);

}  // namespace host
