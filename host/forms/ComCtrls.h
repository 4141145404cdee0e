// A page control and its pages: one page shown at a time, each page holding controls of its
// own. The pages are the page control's own controls in stored order.
#pragma once

#include "host/forms/Control.h"

#include <vector>

namespace host {

class TTabSheet : public TControl {
public:
    using TControl::TControl;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    bool CanFocus() const override { return false; }

    // Its position among its page control's pages; -1 on none.
    int PageIndex() const;
};

class TPageControl : public TControl {
public:
    using TControl::TControl;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::vector<TTabSheet*> Pages() const;
    int PageCount() const { return static_cast<int>(Pages().size()); }
    // Null when no page is active (or the stored index names none).
    TTabSheet* ActivePage() const;
    // A page of this control; null activates none. Another control's page raises.
    void SetActivePage(TTabSheet* Page);
    // Stored as an index, because the pages are read after the page control's properties.
    int ActivePageIndex() const noexcept { return FActivePageIndex; }
    void SetActivePageIndex(int Value);

    // The user picks a page tab: the page becomes active, then OnChange runs.
    void SelectPage(int Index);

    TNotifyEvent OnChange;

private:
    int FActivePageIndex = -1;
};

} // namespace host
