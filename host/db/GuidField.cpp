// GUID fields: string fields that hold only the canonical text of a GUID.
#include "host/db/FieldKinds.h"

#include "host/db/DBConsts.h"
#include "host/db/DBError.h"
#include "host/sysutils/Strings.h"

#include <cctype>

namespace host {

namespace {

// Counts 32 hex digits and 4 dashes, without braces; the field size and the size check both rest
// on it.
constexpr int GuidTextLength = 36;

// Zero-based dash positions of the 8-4-4-4-12 grouping.
bool IsGroupDash(std::size_t At) { return At == 8 || At == 13 || At == 18 || At == 23; }

}  // namespace

// Accepts surrounding blanks and one pair of braces, and yields upper-case text without them.
// Canonical is written only on success, so a caller's string survives a refusal.
bool CanonicalGuid(const std::string& Text, std::string& Canonical) {
    std::string Body = Trim(Text);
    if (Body.size() == GuidTextLength + 2 && Body.front() == '{' && Body.back() == '}')
        Body = Body.substr(1, GuidTextLength);
    if (Body.size() != GuidTextLength)
        return false;
    for (std::size_t I = 0; I < Body.size(); ++I) {
        const auto C = static_cast<unsigned char>(Body[I]);
        if (IsGroupDash(I) ? C != '-' : !std::isxdigit(C))
            return false;
        Body[I] = static_cast<char>(std::toupper(C));
    }
    Canonical = Body;
    return true;
}

TGuidField::TGuidField(TComponent* AOwner) : TStringField(AOwner) {
    SetFieldType(ftGuid);
    SetSize(GuidTextLength);
}

void TGuidField::CheckTypeSize(int Value) const {
    if (Value != GuidTextLength)
        DatabaseError(SInvalidFieldSize, this);
}

// Blank text makes the field null instead of failing as a bad GUID.
void TGuidField::SetAsStringValue(const std::string& Value) {
    if (Trim(Value).empty()) {
        Clear();
        return;
    }
    std::string Canonical;
    if (!CanonicalGuid(Value, Canonical))
        DatabaseErrorFmt("'%s' is not a valid GUID value for field '%s'", {Value, DisplayName()}, this);
    // The base setter stores the normalised text, so equal GUIDs typed differently are stored
    // alike.
    TStringField::SetAsStringValue(Canonical);
}

}  // namespace host
