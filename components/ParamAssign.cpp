// Copying into and out of a parameter: from another parameter, from a dataset field or a
// value meant for it, from a string list; into a field.
#include "components/Params.h"

#include "host/classes/StringList.h"

namespace rowfeed {

void TParam::Assign(const host::TPersistent* Source)
{
    if (const auto* Param = dynamic_cast<const TParam*>(Source))
        AssignParam(Param);
    else if (const auto* Strings = dynamic_cast<const host::TStrings*>(Source))
        SetAsMemo(Strings->Text());
    else
        host::TPersistent::Assign(Source);
}

void TParam::AssignTo(host::TPersistent& Dest) const
{
    host::TPersistent::AssignTo(Dest);
}

void TParam::AssignParam(const TParam* Param)
{
    if (!Param)
        return;
    SetDataType(Param->FDataType);
    if (Param->FNull) {
        Clear();
    } else {
        MarkGiven();
        FData = Param->FData;
    }
    FBound = Param->FBound;
    FName = Param->FName;
    if (FParamType == ptUnknown)
        FParamType = Param->FParamType;
}

}  // namespace rowfeed
