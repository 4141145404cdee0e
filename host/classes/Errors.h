// The component framework's own exception classes, beside the basic ones of sysutils.
//   EListError
//     EStringListError     a string-list index, a duplicate, a change of a sorted list
//   EComponentError        a bad or duplicate component name, an uncreatable class
//   EInvalidOperation      an operation not allowed in the object's state
//   EPropertyError         an unknown property or a value it cannot take
//   EThread                a thread operation that cannot be done
//   ERegistryException     the registry stand-in refused an operation
//   EFilerError
//     EClassNotFound       a stored form names a class that is not registered
//     EReadError
//       EParserError       a stored form's text is malformed ("... on line N")
#pragma once

#include "host/sysutils/Exceptions.h"

namespace host {

class EStringListError : public EListError { public: using EListError::EListError; };
class EComponentError : public Exception { public: using Exception::Exception; };
class EInvalidOperation : public Exception { public: using Exception::Exception; };
class EPropertyError : public Exception { public: using Exception::Exception; };
class EThread : public Exception { public: using Exception::Exception; };
class ERegistryException : public Exception { public: using Exception::Exception; };
class EClassNotFound : public EFilerError { public: using EFilerError::EFilerError; };
class EParserError : public EReadError { public: using EReadError::EReadError; };

} // namespace host
