// The form being designed: a tree of components under one root, read from and written to the
// framework's text stored form, with the designer's count of unsaved changes and the place of
// each component's icon on the surface. Everything a person does on the surface and in the
// inspector goes through here, so the window only shows what this holds.
//
// The root is a plain component, as a form read by an application at run time is
// (host::ReadComponentFromText into a TComponent or anything derived). An icon's place is
// the component's design info, stored in the form as its Left and Top, which a program that
// knows nothing of the designer reads and ignores; a component without one (a form written
// by a program) gets a place in stored order.
#pragma once

#include "host/classes/Component.h"
#include "host/design/DesignIntf.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rowfeed::designer {

struct IconPlace {
    int left = 0;
    int top = 0;
};

class Document : public host::TDesigner {
public:
    // A new form named Form1.
    Document();
    ~Document() override;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    host::TComponent& root() const noexcept { return *root_; }
    // The components on the form, in stored order.
    std::vector<host::TComponent*> components() const;

    // Replaces the form by a new one, or by the one stored in the file. A file that cannot
    // be read raises and leaves the form as it was. Before the old form goes, on_replacing
    // runs, so that whoever shows it lets go of its components.
    void new_form();
    void load(const std::filesystem::path& file);
    // Writes the form to its file (save) or to another (save_as, which then becomes its file).
    // The file is replaced whole or not at all.
    void save();
    void save_as(const std::filesystem::path& file);
    const std::filesystem::path& file() const noexcept { return file_; }
    std::string text() const;

    bool modified() const noexcept { return modified_; }
    // "Form1.rff" or "Untitled", with a star when there are unsaved changes.
    std::string title() const;

    // Places a new component of a palette class at (left, top), named after its class
    // (SQLServer1, Rowfeed2 ...).
    host::TComponent& place(const host::TClassInfo& component_class, int left, int top);
    void remove(host::TComponent& component);
    void move(host::TComponent& component, int left, int top);
    IconPlace place_of(const host::TComponent& component) const;

    // An editor or the inspector changed the form.
    void Modified() override;

    std::function<void()> on_changed;
    std::function<void()> on_replacing;

private:
    void replace_root(std::unique_ptr<host::TComponent> root, std::filesystem::path file);
    void place_unplaced_icons();
    std::string unique_name(const host::TClassInfo& component_class) const;

    std::unique_ptr<host::TComponent> root_;
    std::filesystem::path file_;
    bool modified_ = false;
};

// The grid step between icons laid out in stored order.
inline constexpr int icon_step = 80;

}  // namespace rowfeed::designer
