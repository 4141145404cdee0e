// The page control and its pages.
#include "designer/qtview/Adapters.h"

#include <QTabWidget>

namespace rowfeed::designer {

PageControlAdapter::PageControlAdapter(host::TPageControl& control, QWidget& parent, FormView& view)
    : ControlAdapter(control, *new QTabWidget(&parent), view),
      pages_(control),
      widget_(static_cast<QTabWidget&>(widget())) {
    // currentChanged also follows a change from code, which showing() tells apart.
    QObject::connect(&widget_, &QTabWidget::currentChanged, [this](int index) {
        // Qt sends -1 once no tab is left, and a page that is already active needs no selecting.
        if (showing() || index < 0 || index == pages_.ActivePageIndex())
            return;
        act([this, index] { pages_.SelectPage(index); });
    });
}

void PageControlAdapter::show_selection() {
    // Each tab is added when its sheet's adapter is made, so the active page may have no tab yet:
    // index 2 with two tabs is skipped.
    if (pages_.ActivePageIndex() >= 0 && pages_.ActivePageIndex() < widget_.count())
        widget_.setCurrentIndex(pages_.ActivePageIndex());
}

TabSheetAdapter::TabSheetAdapter(host::TTabSheet& control, PageControlAdapter& pages, FormView& view)
    : ControlAdapter(control, *new QWidget, view), sheet_(control), pages_(pages) {
    // The page widget is made without a parent; addTab gives it to the tab widget.
    pages_.tabs().addTab(&widget(), QString::fromStdString(control.Caption()));
}

void TabSheetAdapter::show_text() {
    const int index = pages_.tabs().indexOf(&widget());
    if (index >= 0)
        pages_.tabs().setTabText(index, QString::fromStdString(sheet_.Caption()));
}

void TabSheetAdapter::show_state() {
    widget().setEnabled(sheet_.Enabled());
    // Visibility goes to the tab, since the tab widget itself shows and hides the pages; a hidden
    // tab keeps its index.
    const int index = pages_.tabs().indexOf(&widget());
    if (index >= 0)
        pages_.tabs().setTabVisible(index, sheet_.Visible());
}

}  // namespace rowfeed::designer
