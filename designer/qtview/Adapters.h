// The adapter of each host control kind and the widget it shows the control with:
//   TLabel QLabel, TButton QPushButton, TCheckBox QCheckBox, TGroupBox QGroupBox,
//   TEdit QLineEdit, TMemo QPlainTextEdit, TComboBox QComboBox, TListBox QListWidget,
//   TPageControl QTabWidget, TTabSheet a page of it.
#pragma once

#include "designer/qtview/ControlAdapter.h"
#include "host/forms/ComCtrls.h"
#include "host/forms/StdCtrls.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace rowfeed::designer {

// A label grows to its whole caption, as labels size themselves to their text: the layouts'
// widths were measured in another font.
class LabelAdapter : public ControlAdapter {
public:
    LabelAdapter(host::TLabel& control, QWidget& parent, FormView& view);
private:
    void show_geometry() override;
    void show_text() override;
    QLabel& label_;
};

class ButtonAdapter : public ControlAdapter {
public:
    ButtonAdapter(host::TButton& control, QWidget& parent, FormView& view);
private:
    void show_text() override;
    host::TButton& button_;
    QPushButton& widget_;
};

class CheckBoxAdapter : public ControlAdapter {
public:
    CheckBoxAdapter(host::TCheckBox& control, QWidget& parent, FormView& view);
private:
    void show_text() override;
    void show_selection() override;
    host::TCheckBox& box_;
    QCheckBox& widget_;
};

class GroupBoxAdapter : public ControlAdapter {
public:
    GroupBoxAdapter(host::TGroupBox& control, QWidget& parent, FormView& view);
private:
    void show_text() override;
    QGroupBox& widget_;
};

class EditAdapter : public ControlAdapter {
public:
    EditAdapter(host::TEdit& control, QWidget& parent, FormView& view);
private:
    void show_text() override;
    host::TEdit& edit_;
    QLineEdit& widget_;
};

class MemoAdapter : public ControlAdapter {
public:
    MemoAdapter(host::TMemo& control, QWidget& parent, FormView& view);
private:
    void show_text() override;
    host::TMemo& memo_;
    QPlainTextEdit& widget_;
};

// Keys with a character go to the host control, which picks an item by its initial as the
// user expects and runs the control's key handler (backspace in the parameter editor's type
// list clears the type).
class ComboBoxAdapter : public ControlAdapter {
public:
    ComboBoxAdapter(host::TComboBox& control, QWidget& parent, FormView& view);
    bool key_pressed(char key) override;
private:
    void show_items() override;
    void show_selection() override;
    host::TComboBox& combo_;
    QComboBox& widget_;
};

class ListBoxAdapter : public ControlAdapter {
public:
    ListBoxAdapter(host::TListBox& control, QWidget& parent, FormView& view);
    bool key_pressed(char key) override;
    // Up and down in a list of single selection click the next item, as a click would.
    bool step(int by);
private:
    void show_items() override;
    void show_selection() override;
    host::TListBox& list_;
    QListWidget& widget_;
};

class PageControlAdapter : public ControlAdapter {
public:
    PageControlAdapter(host::TPageControl& control, QWidget& parent, FormView& view);
    QTabWidget& tabs() const noexcept { return widget_; }
private:
    void show_selection() override;
    host::TPageControl& pages_;
    QTabWidget& widget_;
};

// A page is laid out by its tab widget: its own geometry is not copied.
class TabSheetAdapter : public ControlAdapter {
public:
    TabSheetAdapter(host::TTabSheet& control, PageControlAdapter& pages, FormView& view);
private:
    void show_geometry() override {}
    void show_text() override;
    void show_state() override;
    host::TTabSheet& sheet_;
    PageControlAdapter& pages_;
};

}  // namespace rowfeed::designer
