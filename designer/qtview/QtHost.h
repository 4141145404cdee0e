// Puts Qt behind the host application while it lives: a modal form runs as a modal dialog
// (FormView), ShowMessage is a message box, the busy cursor is Qt's wait cursor, and an error
// that no caller receives is shown in a message box too. The application's hooks are given
// back when it goes. Needs a QApplication.
#pragma once

#include "host/sysutils/ShowException.h"

#include <functional>

namespace rowfeed::designer {

class FormView;

class QtHost {
public:
    QtHost();
    ~QtHost();
    QtHost(const QtHost&) = delete;
    QtHost& operator=(const QtHost&) = delete;

    // Runs on every modal form once its window is up, inside its modal loop: a script of user
    // actions in a test, or the picture taker.
    std::function<void(FormView& view)> on_shown;

private:
    host::TExceptionDisplay previous_display_;
};

// The title of the program's message boxes.
inline constexpr const char* message_title = "Rowfeed";

}  // namespace rowfeed::designer
