// The exception classes: hierarchy, messages, class names, the raise helpers.
#include "host/sysutils/Exceptions.h"

#include <gtest/gtest.h>

namespace rowfeed_probe {
// The class lives outside host and only inherits its constructors, so its reported name cannot
// come from anything it declares itself.
class EProbeError : public host::EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};
}  // namespace rowfeed_probe

using namespace host;

namespace {

TEST(Exceptions, HierarchyAndMessages) {
    try {
        // Caught through a reference to its base, the object keeps its own type, and ClassName
        // reports what was thrown.
        throw EReadError("bad stream");
    } catch (const EStreamError& E) {
        EXPECT_EQ(E.Message(), "bad stream");
        EXPECT_STREQ(E.what(), "bad stream");
        EXPECT_EQ(E.ClassName(), "EReadError");
    }
    // EXPECT_THROW also accepts a class derived from the one named, which is what proves the
    // hierarchy here.
    EXPECT_THROW(throw EFOpenError("x"), EStreamError);
    EXPECT_THROW(throw EVariantTypeCastError("x"), EVariantError);
    EXPECT_THROW(throw rowfeed_probe::EProbeError("x"), EDatabaseError);

    const EConvertError Formatted("Field '%s' is required", {"Name"});
    EXPECT_EQ(Formatted.Message(), "Field 'Name' is required");
    Exception Changed("a");
    Changed.SetMessage("b");
    // what() must follow a changed message, not keep the text given at construction.
    EXPECT_STREQ(Changed.what(), "b");
}

TEST(Exceptions, ClassNameDropsTheNamespace) {
    const rowfeed_probe::EProbeError E("x");
    const Exception& Base = E;
    // The name is that of the object behind the reference, not of the declared type Exception.
    EXPECT_EQ(Base.ClassName(), "EProbeError");
    EXPECT_EQ(Exception("x").ClassName(), "Exception");
}

TEST(Exceptions, RaiseHelpers) {
    try {
        Abort();
    } catch (const EAbort& E) {
        EXPECT_EQ(E.Message(), "Operation aborted");
    }
    try {
        DatabaseError("No statement in query");
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), "No statement in query");
    }
    try {
        // One braced list may mix texts and integers, each matched to its own specifier.
        DatabaseErrorFmt("Parameter '%s' too big: %d", {"P1", 255});
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), "Parameter 'P1' too big: 255");
    }
}

}  // namespace
