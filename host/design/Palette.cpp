// The palette: component classes by page, in registration order.
#include "host/design/DesignIntf.h"

#include "host/classes/Object.h"
#include "host/sysutils/Strings.h"

#include <algorithm>
#include <mutex>

namespace host {

namespace {

// Keeps the palette as a list of named pages behind one mutex, each page listing class pointers.
// RegisterComponents finds or adds a page and appends the classes it lacks; the two query
// functions return copies, so callers can walk them without the lock while others register.
struct TPalettePage {
    std::string Name;
    std::vector<const TClassInfo*> Classes;
};

struct TPalette {
    std::mutex Lock;
    std::vector<TPalettePage> Pages;
};

TPalette& Palette()
{
    static TPalette P;
    return P;
}

} // namespace

void RegisterComponents(const std::string& Page, std::initializer_list<const TClassInfo*> Classes)
{
    RegisterClasses(Classes);
    auto& P = Palette();
    std::lock_guard Guard(P.Lock);
    // Page names match without regard to case and the first spelling stays: "Data" followed by
    // "DATA" gives one page, "Data".
    auto It = std::find_if(P.Pages.begin(), P.Pages.end(),
                           [&](const TPalettePage& Pg) { return SameText(Pg.Name, Page); });
    if (It == P.Pages.end())
        It = P.Pages.insert(P.Pages.end(), TPalettePage{Page, {}});
    // Duplicates are checked within this page, so a class may also stand on another.
    for (const TClassInfo* C : Classes)
        if (std::find(It->Classes.begin(), It->Classes.end(), C) == It->Classes.end())
            It->Classes.push_back(C);
}

std::vector<std::string> PalettePages()
{
    auto& P = Palette();
    std::lock_guard Guard(P.Lock);
    std::vector<std::string> Names;
    for (const auto& Pg : P.Pages)
        Names.push_back(Pg.Name);
    return Names;
}

std::vector<const TClassInfo*> PaletteComponents(std::string_view Page)
{
    auto& P = Palette();
    std::lock_guard Guard(P.Lock);
    for (const auto& Pg : P.Pages)
        if (SameText(Pg.Name, Page))
            return Pg.Classes;
    return {};
}

namespace design_detail {
void ClearPalette()
{
    auto& P = Palette();
    std::lock_guard Guard(P.Lock);
    P.Pages.clear();
}
} // namespace design_detail

} // namespace host
