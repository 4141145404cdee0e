// The form surface: the designed form's components as icons (their palette bitmap over
// their name) at their places. A click selects, a drag moves, Delete removes the selected
// component, the context menu lists its component editor's verbs; a click on the free
// surface places the component class armed on the palette, or selects the form itself.
#pragma once

#include "designer/model/Document.h"

#include <QWidget>

#include <functional>

namespace rowfeed::designer {

class ComponentIcon;

class FormSurface : public QWidget {
public:
    FormSurface(Document& document, QWidget* parent = nullptr);

    // Shows the document's components as they now are.
    void refresh();
    host::TComponent* selected() const noexcept { return selected_; }
    void select(host::TComponent* component);
    // Lets go of every component (the form is about to be replaced).
    void forget();
    ComponentIcon* icon_of(const host::TComponent& component) const;

    // The palette's armed class, placed by the next click on the free surface; null: none.
    std::function<const host::TClassInfo*()> armed_class;
    std::function<void()> placed;
    std::function<void(host::TComponent* component)> selection_changed;
    // The context menu of a component: its verbs, then Delete.
    void show_menu(host::TComponent& component, const QPoint& at);
    void delete_selected();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class ComponentIcon;
    void run_verb(host::TComponent& component, int index);
    void drop_icons();

    Document& document_;
    host::TComponent* selected_ = nullptr;
    std::vector<ComponentIcon*> icons_;
};

class ComponentIcon : public QWidget {
public:
    ComponentIcon(host::TComponent& component, FormSurface& surface);
    host::TComponent& component() const noexcept { return component_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    host::TComponent& component_;
    FormSurface& surface_;
    QImage image_;
    QPoint grabbed_;
    bool dragging_ = false;
};

// The size of an icon on the surface.
inline constexpr int icon_width = 72;
inline constexpr int icon_height = 48;

}  // namespace rowfeed::designer
