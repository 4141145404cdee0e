// rowfeed-designer's main window: the File menu, the component palette, the form surface and
// the property inspector over one designed form. Leaving a form with unsaved changes (New,
// Open, Quit, closing the window) asks first whether to save it.
#pragma once

#include "designer/model/Document.h"

#include <QMainWindow>

#include <functional>

namespace rowfeed::designer {

class FormSurface;
class Palette;
class PropertyInspector;

class MainWindow : public QMainWindow {
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    Document& document() noexcept { return document_; }
    FormSurface& surface() const noexcept { return *surface_; }
    PropertyInspector& inspector() const noexcept { return *inspector_; }
    Palette& palette() const noexcept { return *palette_; }

    // The menu's commands. Each returns false when it did not happen (cancelled or failed;
    // a failure is shown). Without a path, Open and Save As ask for one.
    bool new_form();
    bool open_file(const QString& path = {});
    bool save();
    bool save_as(const QString& path = {});

    // Selects a component (the form itself: its root) on the surface and in the inspector.
    void select(host::TComponent* component);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build_menu();
    // True when the form may be left: saved, its changes dropped, or none made.
    bool may_leave();
    void changed();

    Document document_;
    Palette* palette_;
    FormSurface* surface_;
    PropertyInspector* inspector_;
    bool refresh_pending_ = false;
};

// The stored forms' file name filter.
inline constexpr const char* form_files = "Rowfeed forms (*.rff);;All files (*)";

}  // namespace rowfeed::designer
