// The host's exception classes. Every failure of the framework and of the components is one
// of these, thrown by value and caught by reference; Message() is the text a user sees.
//
// Hierarchy:
//   Exception
//     EAbort                 the silent abort: handlers that show errors ignore it
//     EConvertError          a text, number or format that cannot be converted
//     EListError             a list index out of range
//     EStreamError
//       EFCreateError        a file that cannot be created
//       EFOpenError          a file that cannot be opened
//       EFilerError
//         EReadError         a stream or stored form that cannot be read
//         EWriteError        a stream or stored form that cannot be written
//     EVariantError          a variant conversion or operation that is impossible
//       EVariantTypeCastError
//     EOverflow              an arithmetic result out of range
//     EZeroDivide            a division by zero
//     EDatabaseError         the dataset framework's error (components derive theirs from it)
#pragma once

#include "host/sysutils/Format.h"

#include <exception>
#include <string>

namespace host {

class Exception : public std::exception {
public:
    explicit Exception(std::string Message) : FMessage(std::move(Message)) {}
    // The host's "create with format": Exception("Field '%s' is required", {Name}).
    Exception(std::string_view Fmt, std::initializer_list<TFormatArg> Args);

    const std::string& Message() const noexcept { return FMessage; }
    void SetMessage(std::string Message) { FMessage = std::move(Message); }
    const char* what() const noexcept override { return FMessage.c_str(); }
    // The class name without namespace ("EDatabaseError"), also for classes derived
    // elsewhere, as shown in messages that name the kind of failure.
    std::string ClassName() const;

private:
    std::string FMessage;
};

class EAbort : public Exception { public: using Exception::Exception; };
class EConvertError : public Exception { public: using Exception::Exception; };
class EListError : public Exception { public: using Exception::Exception; };
class EStreamError : public Exception { public: using Exception::Exception; };
class EFCreateError : public EStreamError { public: using EStreamError::EStreamError; };
class EFOpenError : public EStreamError { public: using EStreamError::EStreamError; };
class EFilerError : public EStreamError { public: using EStreamError::EStreamError; };
class EReadError : public EFilerError { public: using EFilerError::EFilerError; };
class EWriteError : public EFilerError { public: using EFilerError::EFilerError; };
class EVariantError : public Exception { public: using Exception::Exception; };
class EVariantTypeCastError : public EVariantError { public: using EVariantError::EVariantError; };
class EOverflow : public Exception { public: using Exception::Exception; };
class EZeroDivide : public Exception { public: using Exception::Exception; };
class EDatabaseError : public Exception { public: using Exception::Exception; };

// Raises EAbort with "Operation aborted": ends an operation without an error shown.
[[noreturn]] void Abort();

// Raise EDatabaseError with a message, or with a message formatted from its arguments.
[[noreturn]] void DatabaseError(const std::string& Message);
[[noreturn]] void DatabaseErrorFmt(std::string_view Fmt, std::initializer_list<TFormatArg> Args);

}  // namespace host
