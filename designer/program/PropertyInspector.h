// The property inspector: the selected component's published properties in published order,
// each with its editor in place (a line for text and numbers, a box for truth values, a list
// for enumerations and component references), string lists behind a multi-line editor and
// the registered dialogs behind "...". A value the component refuses is shown with its error
// and the inspector shows the property as it stayed.
#pragma once

#include "designer/model/Inspector.h"

#include <QTableWidget>

namespace rowfeed::designer {

class PropertyInspector : public QTableWidget {
public:
    explicit PropertyInspector(Document& document, QWidget* parent = nullptr);

    host::TComponent* component() const noexcept { return component_; }
    // Shows a component's properties; null shows none.
    void show_component(host::TComponent* component);
    // Shows the values again: at once, or once the editor whose signal asks for it is done.
    void refresh();
    void refresh_later();

    // The value editor of a property (null when the component has no such property).
    QWidget* editor_of(const std::string& name) const;

    // What the editors do: set a value from its text, edit a string list, run a dialog.
    bool enter(const std::string& name, const std::string& text);
    void edit_lines(const std::string& name);
    void run_dialog(const std::string& name);

private:
    QWidget* make_editor(const PropertyRow& row);
    QWidget* with_button(const PropertyRow& row, const std::function<void()>& pressed);

    Document& document_;
    host::TComponent* component_ = nullptr;
    bool refresh_pending_ = false;
};

}  // namespace rowfeed::designer
