// TParams: the owning, ordered list of a statement's parameters, found by name.
//
// Entries and their back references are kept in step by AddParam and RemoveParam alone: a
// parameter that is destroyed takes itself out of its list, so Clear simply destroys the
// last entry until none is left.
#include "components/Params.h"

#include "client/mvSQLConst.h"
#include "host/sysutils/Exceptions.h"
#include "host/sysutils/Format.h"
#include "host/sysutils/Strings.h"

#include <algorithm>
#include <memory>

namespace rowfeed {

const host::TClassInfo& TParams::StaticClassInfo()
{
    static const host::TClassInfo Info("TParams", &host::TPersistent::StaticClassInfo(), {}, nullptr);
    return Info;
}

TParams::~TParams()
{
    Clear();
}

// A parameter has one owner: adding one that belongs to a list (this one included) takes it
// out of that list first, so it is never freed twice.
void TParams::AddParam(TParam* Value)
{
    if (!Value)
        return;
    if (Value->FParamList)
        Value->FParamList->RemoveParam(Value);
    FItems.push_back(Value);
    Value->FParamList = this;
}

void TParams::RemoveParam(TParam* Value)
{
    const auto It = std::find(FItems.begin(), FItems.end(), Value);
    if (It != FItems.end())
        FItems.erase(It);
    Value->FParamList = nullptr;
}

TParam* TParams::CreateParam(TFieldType FldType, const std::string& ParamName, TParamType ParamType)
{
    // Owned by this list from the start; the guard only covers a failure before the return.
    auto Param = std::make_unique<TParam>(this, ParamType);
    Param->SetName(ParamName);
    Param->SetDataType(FldType);
    return Param.release();
}

void TParams::Clear()
{
    while (!FItems.empty())
        std::unique_ptr<TParam> Last(FItems.back());    // its destructor unlinks it
}

void TParams::TakeEntries(TParams& Other)
{
    Clear();
    FItems.swap(Other.FItems);
    for (TParam* P : FItems)
        P->FParamList = this;
}

TParam* TParams::FindParam(std::string_view Value) const
{
    for (TParam* P : FItems)
        if (host::AnsiSameText(P->Name(), Value))
            return P;
    return nullptr;
}

TParam& TParams::ParamByName(std::string_view Value)
{
    if (TParam* P = FindParam(Value))
        return *P;
    host::DatabaseErrorFmt(mvSQLConst::SParamNotFound, {Value});
}

const TParam& TParams::ParamByName(std::string_view Value) const
{
    return const_cast<TParams*>(this)->ParamByName(Value);
}

TParam& TParams::GetParam(int Index)
{
    if (Index < 0 || Index >= Count())
        throw host::EListError(host::Format("List index out of bounds (%d)", {Index}));
    return ParamByName(FItems[static_cast<std::size_t>(Index)]->Name());
}

const TParam& TParams::GetParam(int Index) const
{
    return const_cast<TParams*>(this)->GetParam(Index);
}

bool TParams::IsEqual(const TParams& Value) const
{
    if (Count() != Value.Count())
        return false;
    for (int I = 0; I < Count(); ++I)
        if (!GetParam(I).IsEqual(Value.GetParam(I)))
            return false;
    return true;
}

void TParams::Assign(const host::TPersistent* Source)
{
    const auto* Other = dynamic_cast<const TParams*>(Source);
    if (!Other) {
        host::TPersistent::Assign(Source);
        return;
    }
    if (Other == this)
        return;
    Clear();
    for (int I = 0; I < Other->Count(); ++I)
        CreateParam(ftUnknown, "", ptUnknown)->Assign(&Other->GetParam(I));
}

void TParams::AssignTo(host::TPersistent& Dest) const
{
    if (auto* Other = dynamic_cast<TParams*>(&Dest))
        Other->Assign(this);
    else
        host::TPersistent::AssignTo(Dest);
}

void TParams::AssignValues(const TParams& Value)
{
    if (&Value == this)
        return;
    for (int I = 0; I < Count(); ++I) {
        TParam& Target = GetParam(I);
        for (int J = 0; J < Value.Count(); ++J) {
            const TParam& Source = Value.GetParam(J);
            if (Target.Name() == Source.Name()) {
                Target.AssignParam(&Source);
                break;
            }
        }
    }
}

void TParams::GetParamList(std::vector<TParam*>& List, const std::string& ParamNames) const
{
    // Each piece runs to the next ";" with the blanks around it removed; an empty text, or
    // the end after a final ";", gives no piece.
    std::size_t From = 0;
    while (From < ParamNames.size()) {
        std::size_t To = ParamNames.find(';', From);
        if (To == std::string::npos)
            To = ParamNames.size();
        List.push_back(&const_cast<TParams*>(this)->ParamByName(host::Trim(ParamNames.substr(From, To - From))));
        From = To + 1;
    }
}

host::Variant TParams::GetParamValue(const std::string& ParamName) const
{
    if (ParamName.find(';') == std::string::npos)
        return ParamByName(ParamName).GetAsVariant();
    std::vector<TParam*> List;
    GetParamList(List, ParamName);
    host::Variant Result = host::VarArrayCreate(0, static_cast<int>(List.size()) - 1, host::varVariant);
    for (std::size_t K = 0; K < List.size(); ++K)
        Result.PutElement(static_cast<int>(K), List[K]->GetAsVariant());
    return Result;
}

void TParams::SetParamValue(const std::string& ParamName, const host::Variant& Value)
{
    if (ParamName.find(';') == std::string::npos) {
        ParamByName(ParamName).SetAsVariant(Value);
        return;
    }
    std::vector<TParam*> List;
    GetParamList(List, ParamName);
    for (std::size_t K = 0; K < List.size(); ++K)
        List[K]->SetAsVariant(Value[static_cast<int>(K)]);
}

}  // namespace rowfeed
