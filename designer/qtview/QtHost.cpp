// The application hooks that Qt stands behind.
#include "designer/qtview/QtHost.h"

#include "designer/qtview/FormView.h"
#include "host/forms/Application.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace rowfeed::designer {

namespace {

// An open modal window comes first, so a dialog raised from a modal form stands over that form;
// null when no window is active either.
QWidget* dialog_parent() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

}  // namespace

QtHost::QtHost() {
    host::TApplication& app = host::Application();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        app.SetScreenSize(screen->availableGeometry().width(), screen->availableGeometry().height());
    // The view lasts for one modal run. on_shown is read at each run, so it can be set after
    // construction.
    app.OnModal = [this](host::TForm& form) {
        FormView view(form, dialog_parent());
        view.run_modal(on_shown);
    };
    app.OnShowMessage = [](const std::string& message) {
        QMessageBox::information(dialog_parent(), message_title, QString::fromStdString(message));
    };
    // Qt stacks override cursors: the hourglass pushes one, and any other cursor pops one if there
    // is one.
    app.OnCursorChange = [](host::TCursor cursor) {
        if (cursor == host::crHourGlass)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else if (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    };
    previous_display_ = host::SetExceptionDisplay([](const std::exception& error) {
        QMessageBox::warning(dialog_parent(), message_title, QString::fromUtf8(error.what()));
    });
}

QtHost::~QtHost() {
    host::TApplication& app = host::Application();
    // The modal hook captures this object, so it must not stay behind after it.
    app.OnModal = nullptr;
    app.OnShowMessage = nullptr;
    app.OnCursorChange = nullptr;
    host::SetExceptionDisplay(std::move(previous_display_));
    // With the hook gone, no later cursor change would pop the wait cursor, so it is popped here.
    if (app.Cursor() == host::crHourGlass && QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

}  // namespace rowfeed::designer
