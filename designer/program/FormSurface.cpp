// The surface and its icons.
#include "designer/program/FormSurface.h"

#include "designer/model/Inspector.h"
#include "designer/qtview/Bitmaps.h"
#include "host/sysutils/ShowException.h"
#include "host/sysutils/Strings.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace rowfeed::designer {

namespace {

// Shows the form's components as child widgets and turns mouse and key input into document calls.
// The icons are throwaway views: refresh drops them all and builds new ones from the document,
// while the selection lives in the surface as a component pointer and so outlasts them. A drag
// moves just the widget until the button is released, and then the document gets the final place.
// Icons and selection point into the document's tree, so they must be let go before a component or
// the whole form is destroyed.
constexpr int grid = 8;

// Rounds to the nearest grid line and stops at zero: 11 gives 15 / 8 * 8 = 8, 12 gives 16 / 8 * 8
// = 16, and -20 gives 0.
int snapped(int at) { return std::max(0, (at + grid / 2) / grid * grid); }

// A component's palette bitmap; a class without one shows an empty frame.
QImage image_of(const host::TComponent& component) {
    try {
        return resource_image(host::UpperCase(component.ClassName()));
    } catch (const std::exception&) {
        // A null image is a valid result; the icon's paintEvent tests for it and draws the bare
        // frame.
        return {};
    }
}

}  // namespace

FormSurface::FormSurface(Document& document, QWidget* parent) : QWidget(parent), document_(document) {
    setObjectName("surface");
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setMinimumSize(480, 320);
    refresh();
}

// Does not run selection_changed, so whoever else shows the selected component has to be told
// separately.
void FormSurface::forget() {
    selected_ = nullptr;
    drop_icons();
}

// An icon may be the one whose event is being handled: it is hidden now and deleted later.
void FormSurface::drop_icons() {
    for (ComponentIcon* icon : icons_) {
        icon->hide();
        icon->deleteLater();
    }
    icons_.clear();
}

void FormSurface::refresh() {
    drop_icons();
    // The root has no icon, so it is checked apart from the loop. The old selection is compared by
    // address and never dereferenced, as its component may be gone.
    bool selection_found = selected_ == &document_.root();
    for (host::TComponent* component : document_.components()) {
        auto* icon = new ComponentIcon(*component, *this);
        const IconPlace place = document_.place_of(*component);
        icon->setGeometry(place.left, place.top, icon_width, icon_height);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        icon->show();
        icons_.push_back(icon);
        selection_found = selection_found || component == selected_;
    }
    if (!selection_found)
        selected_ = nullptr;
    update();
}

ComponentIcon* FormSurface::icon_of(const host::TComponent& component) const {
    for (ComponentIcon* icon : icons_)
        if (&icon->component() == &component)
            return icon;
    return nullptr;
}

void FormSurface::select(host::TComponent* component) {
    if (component == selected_)
        return;
    // Set before the callback runs, so a listener that selects the same component again returns at
    // the test above.
    selected_ = component;
    for (ComponentIcon* icon : icons_)
        icon->update();
    if (selection_changed)
        selection_changed(component);
}

void FormSurface::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const host::TClassInfo* armed = armed_class ? armed_class() : nullptr;
    if (!armed || event->button() != Qt::LeftButton) {
        select(&document_.root());
        return;
    }
    const QPoint at = event->position().toPoint();
    host::TComponent& made = document_.place(*armed, snapped(at.x()), snapped(at.y()));
    if (placed)
        placed();
    // The new component may have no icon yet. Selecting it now is enough, because the next refresh
    // finds it in the document and keeps the selection.
    select(&made);
}

void FormSurface::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        delete_selected();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FormSurface::delete_selected() {
    if (!selected_ || selected_ == &document_.root())
        return;
    host::TComponent* doomed = selected_;
    // The order matters: moving the selection to the root makes listeners let go of the component,
    // and dropping the icons removes those that refer to it, all before remove destroys it.
    select(&document_.root());
    drop_icons();
    document_.remove(*doomed);
    refresh();
}

void FormSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xF4, 0xF4, 0xF0));
    painter.setPen(QColor(0xC8, 0xC8, 0xC0));
    for (int y = grid; y < height(); y += grid)
        for (int x = grid; x < width(); x += grid)
            painter.drawPoint(x, y);
}

void FormSurface::run_verb(host::TComponent& component, int index) {
    try {
        designer::run_verb(document_, component, index);
    } catch (const std::exception& error) {
        host::ShowException(error);
    }
}

void FormSurface::show_menu(host::TComponent& component, const QPoint& at) {
    // Also makes the Delete entry below act on this component, since delete_selected works on the
    // selection.
    select(&component);
    QMenu menu(this);
    const auto names = verbs(document_, component);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The verbs mark their accelerator with & as Qt's menus do.
        QAction* action = menu.addAction(QString::fromStdString(names[i]));
        // The index is captured by value because the loop variable is gone when the action fires,
        // inside exec below.
        QObject::connect(action, &QAction::triggered, this,
                         [this, &component, i] { run_verb(component, static_cast<int>(i)); });
    }
    if (!names.empty())
        menu.addSeparator();
    QAction* remove = menu.addAction("&Delete");
    remove->setShortcut(QKeySequence::Delete);
    QObject::connect(remove, &QAction::triggered, this, [this] { delete_selected(); });
    menu.exec(at);
}

ComponentIcon::ComponentIcon(host::TComponent& component, FormSurface& surface)
    : QWidget(&surface), component_(component), surface_(surface), image_(image_of(component)) {
    setObjectName(QString::fromStdString(component.Name()));
    setToolTip(QString::fromStdString(component.Name() + ": " + component.ClassName()));
}

QSize ComponentIcon::sizeHint() const { return {icon_width, icon_height}; }

void ComponentIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect frame((width() - 32) / 2, 2, 32, 30);
    painter.fillRect(frame, palette().button());
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    // QRect::center rounds down on even sizes, which the - 1 makes up for. In a 72-wide icon the
    // frame covers x 20 to 51 with centre 35; a 24-wide image starts at 35 - 11 = 24, leaving 4
    // pixels on each side.
    if (!image_.isNull())
        painter.drawImage(frame.center() - QPoint(image_.width() / 2 - 1, image_.height() / 2 - 1), image_);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRect(0, 33, width(), height() - 33), Qt::AlignHCenter | Qt::AlignTop,
                     QString::fromStdString(component_.Name()));
    if (surface_.selected() == &component_) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

void ComponentIcon::mousePressEvent(QMouseEvent* event) {
    // The surface handles the Delete key, so it takes the focus rather than the icon.
    surface_.setFocus(Qt::MouseFocusReason);
    surface_.select(&component_);
    if (event->button() == Qt::LeftButton) {
        grabbed_ = event->position().toPoint();
        dragging_ = true;
    }
}

void ComponentIcon::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_)
        return;
    // Keeps the grabbed point under the pointer before snapping: an icon at x 80, grabbed at 10
    // with the pointer now at 17 inside it, gives 97 - 10 = 87, snapped to 88.
    const QPoint to = mapToParent(event->position().toPoint()) - grabbed_;
    move(snapped(to.x()), snapped(to.y()));
}

void ComponentIcon::mouseReleaseEvent(QMouseEvent*) {
    if (!dragging_)
        return;
    dragging_ = false;
    // One call per drag, so the document sees a single change however many moves came before. A
    // plain click on an icon already at its stored place changes nothing.
    surface_.document_.move(component_, x(), y());
}

void ComponentIcon::contextMenuEvent(QContextMenuEvent* event) { surface_.show_menu(component_, event->globalPos()); }

}  // namespace rowfeed::designer
