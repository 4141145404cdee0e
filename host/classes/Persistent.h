// TPersistent: an object that can be assigned from another and stored in a form.
//
// Assign copies another object's state into this one; a class that knows how to copy from
// a source overrides Assign and passes anything else to the inherited Assign, which asks
// the source (AssignTo) to copy itself into this object. A class that can copy itself into
// a destination overrides AssignTo. When neither side knows the other, the base AssignTo
// raises EConvertError "Cannot assign a TSource to a TDest" ("nil" for a null source).
//
// DefineProperties adds stored data that is not a published property (a parameter list's
// binary "Data", a string list's "Strings"): the class calls the filer's DefineProperty or
// DefineBinaryProperty with its reader and writer, and the filer, reading or writing a
// stored form, calls whichever it needs.
#pragma once

#include "host/classes/Object.h"

#include <string>

namespace host {

class TFiler;

class TPersistent : public TObject {
public:
    TPersistent() = default;
    ~TPersistent() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // Source may be null: the base step then raises the cannot-assign error.
    virtual void Assign(const TPersistent* Source);
    // How the designer names this object: a component's name; the class name here.
    virtual std::string GetNamePath() const;

    // Public so that collections and editors can call them on any persistent object;
    // overrides may keep them public.
    virtual void AssignTo(TPersistent& Dest) const;
    virtual void DefineProperties(TFiler& Filer);

protected:
    // The object this one belongs to, for GetNamePath: a sub-object returns its owner.
    virtual TPersistent* GetOwner() const;
    // Raises the cannot-assign error for Source (null allowed) into this object.
    [[noreturn]] void AssignError(const TPersistent* Source) const;
};

} // namespace host
