// The component palette: one tab per palette page, a button per component class with the
// class's bitmap. A pressed button arms its class for the next click on the surface.
#pragma once

#include "host/classes/Object.h"

#include <QTabWidget>

class QToolButton;

namespace rowfeed::designer {

class Palette : public QTabWidget {
public:
    explicit Palette(QWidget* parent = nullptr);
    // The class of the pressed button; null when none is pressed.
    const host::TClassInfo* armed() const;
    void disarm();
    QToolButton* button_of(const std::string& class_name) const;
};

}  // namespace rowfeed::designer
