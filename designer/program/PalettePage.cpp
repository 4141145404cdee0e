// The palette's pages and buttons, from the design-time registrations.
#include "designer/program/PalettePage.h"

#include "designer/qtview/Bitmaps.h"
#include "host/design/DesignIntf.h"
#include "host/sysutils/Strings.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace rowfeed::designer {

namespace {

// The classes behind the buttons, by the buttons' object names.
const host::TClassInfo* class_named(const std::string& name) {
    // Pages are searched in registration order and the first class with that name wins; a name no
    // page holds gives null.
    for (const std::string& page : host::PalettePages())
        for (const host::TClassInfo* component_class : host::PaletteComponents(page))
            if (component_class->ClassName() == name)
                return component_class;
    return nullptr;
}

}  // namespace

Palette::Palette(QWidget* parent) : QTabWidget(parent) {
    setObjectName("palette");
    for (const std::string& page_name : host::PalettePages()) {
        auto* page = new QWidget;
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(4, 2, 4, 2);
        // One button at most is pressed, and pressing it again lets it go.
        auto* group = new QButtonGroup(page);
        // An exclusive group would not let a click release its pressed button, so exclusion is
        // left to the toggled handler below.
        group->setExclusive(false);
        for (const host::TClassInfo* component_class : host::PaletteComponents(page_name)) {
            auto* button = new QToolButton(page);
            const QString name = QString::fromStdString(component_class->ClassName());
            button->setObjectName(name);
            button->setToolTip(name);
            button->setCheckable(true);
            button->setAutoRaise(true);
            button->setIconSize({24, 24});
            // A bitmap that cannot be loaded costs only the picture: the exception ends here, the
            // button shows its class name instead, and the remaining buttons are still built.
            try {
                button->setIcon(QPixmap::fromImage(resource_image(host::UpperCase(component_class->ClassName()))));
            } catch (const std::exception&) {
                button->setText(name);
            }
            QObject::connect(button, &QToolButton::toggled, button, [group, button](bool on) {
                // Releasing the other buttons emits their own toggled(false), which returns here,
                // so one press cannot set off a chain of handlers.
                if (!on)
                    return;
                for (QAbstractButton* other : group->buttons())
                    if (other != button)
                        other->setChecked(false);
            });
            group->addButton(button);
            row->addWidget(button);
        }
        row->addStretch();
        addTab(page, QString::fromStdString(page_name));
    }
    // Must follow the loop, because the size hint counts the pages and buttons added so far.
    setFixedHeight(sizeHint().height());
}

const host::TClassInfo* Palette::armed() const {
    // The search also reaches the tab bar's own scroll buttons; they are not checkable, so they
    // never count as pressed. The object name leads back to the class.
    for (QToolButton* button : findChildren<QToolButton*>())
        if (button->isChecked())
            return class_named(button->objectName().toStdString());
    return nullptr;
}

void Palette::disarm() {
    for (QToolButton* button : findChildren<QToolButton*>())
        button->setChecked(false);
}

QToolButton* Palette::button_of(const std::string& class_name) const {
    // Works because the constructor names each button after its class; null when no button has
    // that name.
    return findChild<QToolButton*>(QString::fromStdString(class_name));
}

}  // namespace rowfeed::designer
