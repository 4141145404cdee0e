// TApplication: the process's one application object. It owns the dialogs made for it,
// holds the help file, and is where a front end attaches itself: without one attached the
// application runs headless, and what it would have shown is recorded instead.
//
// Hooks a front end sets (each optional):
//   OnModal        runs a form's modal loop (see TForm::ShowModal); without it a modal form
//                  closes at once with mrCancel, as nobody can press its buttons;
//   OnShowMessage  shows a plain message box; the message is recorded either way;
//   OnHelp         shows a help topic of a help file, true when it could;
//   OnCursorChange follows the screen cursor.
#pragma once

#include "host/classes/Component.h"

#include <functional>
#include <string>
#include <vector>

namespace host {

class TForm;

enum TCursor { crDefault = 0, crHourGlass = -11 };

struct THelpRequest {
    std::string HelpFile;
    std::string Topic;
};

class TApplication : public TComponent {
public:
    explicit TApplication(TComponent* AOwner);
    ~TApplication() override;

    const std::string& HelpFile() const noexcept { return FHelpFile; }
    void SetHelpFile(std::string Value) { FHelpFile = std::move(Value); }
    // Asks for the topic of the current help file; the request is recorded and handed to
    // OnHelp. False when no help file is set or nothing could show it.
    bool HelpJump(const std::string& Topic);
    const std::vector<THelpRequest>& HelpRequests() const noexcept { return FHelpRequests; }

    // Messages shown with ShowMessage, oldest first.
    const std::vector<std::string>& Messages() const noexcept { return FMessages; }
    void ShowMessage(const std::string& Msg);

    TCursor Cursor() const noexcept { return FCursor; }
    void SetCursor(TCursor Value);

    // The screen a form is centred on.
    int ScreenWidth() const noexcept { return FScreenWidth; }
    int ScreenHeight() const noexcept { return FScreenHeight; }
    void SetScreenSize(int Width, int Height);

    // Runs the modal loop of Form through OnModal.
    void RunModal(TForm& Form);

    // Forgets recorded messages and help requests, the help file and the hooks; frees the
    // forms it owns: a fresh application for the next run or test.
    void Reset();

    std::function<void(TForm& Form)> OnModal;
    std::function<void(const std::string& Msg)> OnShowMessage;
    std::function<bool(const std::string& HelpFile, const std::string& Topic)> OnHelp;
    std::function<void(TCursor Cursor)> OnCursorChange;

private:
    std::string FHelpFile;
    std::vector<THelpRequest> FHelpRequests;
    std::vector<std::string> FMessages;
    TCursor FCursor = crDefault;
    int FScreenWidth = 1024;
    int FScreenHeight = 768;
};

// The application object, made on first use.
TApplication& Application();

// The host's plain message box.
void ShowMessage(const std::string& Msg);

// Shows the busy cursor while it lives and then the one shown before, on every way out.
class TBusyCursor {
public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    TCursor FPrevious;
};

} // namespace host
