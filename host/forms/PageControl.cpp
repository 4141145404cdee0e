// The page control and its pages.
#include "host/classes/Errors.h"
#include "host/classes/TypInfo.h"
#include "host/forms/ComCtrls.h"

#include <algorithm>

namespace host {

const TClassInfo& TTabSheet::StaticClassInfo()
{
    static const TClassInfo Info =
        TClassBuilder<TTabSheet>("TTabSheet", &TControl::StaticClassInfo()).Build();
    return Info;
}

int TTabSheet::PageIndex() const
{
    auto* Control = dynamic_cast<TPageControl*>(Parent());
    if (!Control)
        return -1;
    const auto Pages = Control->Pages();
    return static_cast<int>(std::find(Pages.begin(), Pages.end(), this) - Pages.begin());
}

const TClassInfo& TPageControl::StaticClassInfo()
{
    static const TClassInfo Info =
        TClassBuilder<TPageControl>("TPageControl", &TControl::StaticClassInfo())
            .Integer("ActivePageIndex", &TPageControl::ActivePageIndex,
                     &TPageControl::SetActivePageIndex, -1)
            .Event("OnChange")
            .Build();
    return Info;
}

std::vector<TTabSheet*> TPageControl::Pages() const
{
    std::vector<TTabSheet*> Result;
    for (TControl* C : Controls())
        if (auto* Page = dynamic_cast<TTabSheet*>(C))
            Result.push_back(Page);
    return Result;
}

TTabSheet* TPageControl::ActivePage() const
{
    const auto All = Pages();
    if (FActivePageIndex < 0 || FActivePageIndex >= static_cast<int>(All.size()))
        return nullptr;
    return All[FActivePageIndex];
}

void TPageControl::SetActivePage(TTabSheet* Page)
{
    if (!Page) {
        SetActivePageIndex(-1);
        return;
    }
    if (Page->Parent() != this)
        throw EInvalidOperation("%s is not a page of %s", {Page->Name(), Name()});
    SetActivePageIndex(Page->PageIndex());
}

void TPageControl::SetActivePageIndex(int Value)
{
    // While a stored form is read the pages do not exist yet; the index is checked on use.
    if (!IsLoading() && (Value < -1 || Value >= PageCount()))
        throw EListError("List index out of bounds (%d)", {Value});
    if (Value == FActivePageIndex)
        return;
    FActivePageIndex = Value;
    Changed(caSelection);
}

void TPageControl::SelectPage(int Index)
{
    if (!CanFocus())
        return;
    if (Index < 0 || Index >= PageCount())
        throw EListError("List index out of bounds (%d)", {Index});
    SetActivePageIndex(Index);
    if (OnChange)
        OnChange(this);
}

} // namespace host
