// The application object, the message box and the busy cursor.
#include "host/forms/Application.h"

#include "host/forms/Form.h"

namespace host {

// Records help requests and messages before passing them to whichever hook is set, so the record
// is complete even without a front end.
TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}

// Owned components are freed here, while the hooks and the other members still exist.
TApplication::~TApplication() { DestroyComponents(); }

bool TApplication::HelpJump(const std::string& Topic)
{
    if (FHelpFile.empty())
        return false;
    FHelpRequests.push_back({FHelpFile, Topic});
    return OnHelp && OnHelp(FHelpFile, Topic);
}

void TApplication::ShowMessage(const std::string& Msg)
{
    FMessages.push_back(Msg);
    if (OnShowMessage)
        OnShowMessage(Msg);
}

void TApplication::SetCursor(TCursor Value)
{
    // Setting the same cursor again does not call the hook.
    if (Value == FCursor)
        return;
    FCursor = Value;
    if (OnCursorChange)
        OnCursorChange(Value);
}

void TApplication::SetScreenSize(int Width, int Height)
{
    FScreenWidth = Width;
    FScreenHeight = Height;
}

void TApplication::RunModal(TForm& Form)
{
    if (OnModal)
        OnModal(Form);
}

void TApplication::Reset()
{
    // Owned components go first, with the hooks still attached. The cursor is then reset without
    // calling OnCursorChange, and the screen size is kept.
    DestroyComponents();
    FHelpFile.clear();
    FHelpRequests.clear();
    FMessages.clear();
    FCursor = crDefault;
    OnModal = nullptr;
    OnShowMessage = nullptr;
    OnHelp = nullptr;
    OnCursorChange = nullptr;
}

TApplication& Application()
{
    static TApplication App(nullptr);
    return App;
}

void ShowMessage(const std::string& Msg) { Application().ShowMessage(Msg); }

// Nesting works because each object saves what it found: an inner one restores the hourglass, the
// outermost the original cursor.
TBusyCursor::TBusyCursor() : FPrevious(Application().Cursor()) { Application().SetCursor(crHourGlass); }

TBusyCursor::~TBusyCursor() { Application().SetCursor(FPrevious); }

} // namespace host
