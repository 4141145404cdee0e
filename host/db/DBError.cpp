/*
 * Throws EDatabaseError with an optional component name in front; the formatting variant fills in
 * its text and then calls the plain one, so both share one prefix rule.
 */
#include "host/db/DBError.h"

#include "host/classes/Component.h"

namespace host {

void DatabaseError(const std::string& Message, const TComponent* Component) {
    if (Component && !Component->Name().empty())
        throw EDatabaseError(Component->Name() + ": " + Message);
    throw EDatabaseError(Message);
}

void DatabaseErrorFmt(std::string_view Fmt, std::initializer_list<TFormatArg> Args,
                      const TComponent* Component) {
    DatabaseError(Format(Fmt, Args), Component);
}

}  // namespace host
