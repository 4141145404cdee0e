// The base exception's services and the raise helpers.
#include "host/sysutils/Exceptions.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace host {

Exception::Exception(std::string_view Fmt, std::initializer_list<TFormatArg> Args)
    : FMessage(Format(Fmt, Args)) {}

std::string Exception::ClassName() const {
    const char* Mangled = typeid(*this).name();
    int Status = 0;
    std::unique_ptr<char, decltype(&std::free)> Demangled(
        abi::__cxa_demangle(Mangled, nullptr, nullptr, &Status), &std::free);
    std::string Name = Status == 0 && Demangled ? Demangled.get() : Mangled;
    // Only the class's own name is shown, not the namespaces it lives in.
    auto Colon = Name.rfind("::", Name.find('<'));
    return Colon == std::string::npos ? Name : Name.substr(Colon + 2);
}

void Abort() { throw EAbort("Operation aborted"); }

void DatabaseError(const std::string& Message) { throw EDatabaseError(Message); }

void DatabaseErrorFmt(std::string_view Fmt, std::initializer_list<TFormatArg> Args) {
    throw EDatabaseError(Format(Fmt, Args));
}

}  // namespace host
