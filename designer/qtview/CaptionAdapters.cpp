// The controls that show a caption: label, button, check box, group box.
#include "designer/qtview/Adapters.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace rowfeed::designer {

namespace {

QString text_of(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

LabelAdapter::LabelAdapter(host::TLabel& control, QWidget& parent, FormView& view)
    : ControlAdapter(control, *new QLabel(&parent), view), label_(static_cast<QLabel&>(widget())) {}

void LabelAdapter::show_geometry() {
    const host::TControl& c = control();
    label_.setGeometry(c.Left(), c.Top(), std::max(c.Width(), label_.sizeHint().width()), c.Height());
}

void LabelAdapter::show_text() {
    label_.setText(text_of(control().Caption()));
    show_geometry();
}

ButtonAdapter::ButtonAdapter(host::TButton& control, QWidget& parent, FormView& view)
    : ControlAdapter(control, *new QPushButton(&parent), view),
      button_(control),
      widget_(static_cast<QPushButton&>(widget())) {
    // Enter and Escape are the form's to route (to its default and cancel buttons), not Qt's.
    widget_.setAutoDefault(false);
    QObject::connect(&widget_, &QPushButton::clicked, [this] { act([this] { button_.Click(); }); });
}

void ButtonAdapter::show_text() { widget_.setText(text_of(button_.Caption())); }

CheckBoxAdapter::CheckBoxAdapter(host::TCheckBox& control, QWidget& parent, FormView& view)
    : ControlAdapter(control, *new QCheckBox(&parent), view),
      box_(control),
      widget_(static_cast<QCheckBox&>(widget())) {
    // Qt has toggled the box already; the host's click toggles it the same way and runs
    // OnClick, and showing the host's state afterwards keeps the two equal.
    QObject::connect(&widget_, &QCheckBox::clicked, [this] { act([this] { box_.Click(); }); });
}

void CheckBoxAdapter::show_text() { widget_.setText(text_of(box_.Caption())); }

void CheckBoxAdapter::show_selection() { widget_.setChecked(box_.Checked()); }

GroupBoxAdapter::GroupBoxAdapter(host::TGroupBox& control, QWidget& parent, FormView& view)
    : ControlAdapter(control, *new QGroupBox(&parent), view), widget_(static_cast<QGroupBox&>(widget())) {}

void GroupBoxAdapter::show_text() { widget_.setTitle(text_of(control().Caption())); }

}  // namespace rowfeed::designer
