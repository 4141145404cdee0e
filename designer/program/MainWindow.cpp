// The main window: menu, layout of the three panes, file commands and the leave prompt.
#include "designer/program/MainWindow.h"

#include "designer/program/FormSurface.h"
#include "designer/program/PalettePage.h"
#include "designer/program/PropertyInspector.h"
#include "designer/qtview/QtHost.h"
#include "host/sysutils/ShowException.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace rowfeed::designer {

// Joins the palette, surface and inspector around one document and runs the file commands. The
// panes do not call each other: the surface asks for the armed class and reports placing and
// selection through callbacks set here, and the document reports replacement and change the same
// way. A change updates the title at once and queues the surface refresh for after the current
// event. Commands that would discard the form first go through may_leave, and afterwards select
// the new root, because replacing the form clears the selection.
MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent),
      palette_(new Palette),
      surface_(new FormSurface(document_)),
      inspector_(new PropertyInspector(document_)) {
    setObjectName("designer");
    build_menu();

    auto* scroller = new QScrollArea;
    scroller->setWidget(surface_);
    scroller->setWidgetResizable(true);
    auto* panes = new QSplitter;
    panes->addWidget(inspector_);
    panes->addWidget(scroller);
    panes->setStretchFactor(1, 1);
    auto* central = new QWidget;
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(4, 4, 4, 4);
    column->addWidget(palette_);
    column->addWidget(panes, 1);
    setCentralWidget(central);

    surface_->armed_class = [this] { return palette_->armed(); };
    surface_->placed = [this] { palette_->disarm(); };
    surface_->selection_changed = [this](host::TComponent* component) { inspector_->show_component(component); };
    document_.on_replacing = [this] {
        inspector_->show_component(nullptr);
        surface_->forget();
    };
    document_.on_changed = [this] { changed(); };
    resize(900, 560);
    changed();
    select(&document_.root());
}

MainWindow::~MainWindow() {
    // The callbacks capture this and use the panes, so they are cleared before the window is torn
    // down; a late change in the document then calls nothing.
    document_.on_changed = nullptr;
    document_.on_replacing = nullptr;
}

void MainWindow::build_menu() {
    QMenu* file = menuBar()->addMenu("&File");
    file->addAction("&New", QKeySequence::New, this, [this] { new_form(); });
    file->addAction("&Open...", QKeySequence::Open, this, [this] { open_file(); });
    file->addAction("&Save", QKeySequence::Save, this, [this] { save(); });
    file->addAction("Save &As...", QKeySequence::SaveAs, this, [this] { save_as(); });
    file->addSeparator();
    // Goes through close() so that closeEvent can still ask about unsaved changes.
    file->addAction("&Quit", QKeySequence::Quit, this, [this] { close(); });
}

// Whatever changed the form may be running inside a widget that a refresh replaces, so the
// panes are refreshed once the event is done; the title at once.
void MainWindow::changed() {
    setWindowTitle(QString::fromStdString(document_.title()) + " - rowfeed-designer");
    inspector_->refresh_later();
    // Several changes within one event share a single queued refresh.
    if (refresh_pending_)
        return;
    refresh_pending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before refreshing, so a change made during the refresh queues another one
        // instead of being lost.
        refresh_pending_ = false;
        surface_->refresh();
    });
}

void MainWindow::select(host::TComponent* component) {
    surface_->select(component);
    // Called directly as well, because the surface stays silent when the component is already its
    // selection.
    inspector_->show_component(component);
}

bool MainWindow::may_leave() {
    if (!document_.modified())
        return true;
    const auto answer = QMessageBox::question(
        this, message_title,
        QString("Save changes to %1?").arg(QString::fromStdString(document_.title()).remove('*')),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    // Leaving depends on the save succeeding: a write error or a cancelled file dialog returns
    // false and the form stays open.
    if (answer == QMessageBox::Save)
        return save();
    return answer == QMessageBox::Discard;
}

bool MainWindow::new_form() {
    if (!may_leave())
        return false;
    document_.new_form();
    select(&document_.root());
    return true;
}

bool MainWindow::open_file(const QString& path) {
    if (!may_leave())
        return false;
    // A path given by the caller skips the dialog; an empty one asks for it, and cancelling gives
    // an empty name again.
    const QString file = path.isEmpty() ? QFileDialog::getOpenFileName(this, "Open form", {}, form_files) : path;
    if (file.isEmpty())
        return false;
    try {
        document_.load(file.toStdString());
    } catch (const std::exception& error) {
        // The selection is left alone here, since a file that fails to read does not replace the
        // form.
        host::ShowException(error);
        return false;
    }
    select(&document_.root());
    return true;
}

bool MainWindow::save() {
    // A form that has never been saved has no file, and Document::save would raise, so the user is
    // asked for a name.
    if (document_.file().empty())
        return save_as();
    try {
        document_.save();
        return true;
    } catch (const std::exception& error) {
        host::ShowException(error);
        return false;
    }
}

bool MainWindow::save_as(const QString& path) {
    QString file = path;
    if (file.isEmpty()) {
        file = QFileDialog::getSaveFileName(this, "Save form as", "Form1.rff", form_files);
        if (file.isEmpty())
            return false;
    }
    try {
        document_.save_as(file.toStdString());
        return true;
    } catch (const std::exception& error) {
        host::ShowException(error);
        return false;
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open after Cancel or a failed save.
    if (may_leave())
        event->accept();
    else
        event->ignore();
}

}  // namespace rowfeed::designer
