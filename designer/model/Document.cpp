// The designed form: its lifetime, file, names and icon places.
#include "designer/model/Document.h"

#include "host/classes/Errors.h"
#include "host/classes/Streaming.h"
#include "host/sysutils/Exceptions.h"
#include "host/sysutils/Strings.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <system_error>

namespace rowfeed::designer {

namespace {

// Keeps the designed form as one owned root component, with its file and an unsaved mark. New and
// loaded forms both pass through replace_root, which lets viewers release the old components
// before they are destroyed. Edits set the mark and then run on_changed; saving writes the tree as
// text and clears the mark once the file is in place. Icon places travel inside each component's
// design info, two 16-bit halves in one integer.
constexpr int icons_per_row = 6;
constexpr int first_icon = 24;

// Left goes into the low half and top into the high half. Clamping to 0..0x7FFF keeps the halves
// apart and the sign bit clear: (24, 104) becomes 104 * 65536 + 24 = 6815768.
std::int32_t design_info(int left, int top) {
    const auto word = [](int v) { return static_cast<std::uint32_t>(static_cast<std::uint16_t>(std::clamp(v, 0, 0x7FFF))); };
    return static_cast<std::int32_t>(word(left) | word(top) << 16);
}

std::unique_ptr<host::TComponent> new_root(const std::string& name) {
    auto root = std::make_unique<host::TComponent>(nullptr);
    root->SetName(name);
    return root;
}

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw host::EFOpenError("Cannot open file \"%s\"", {file.string()});
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Written beside the file and renamed over it, so a failed write never leaves half a form.
void write_file(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::path scratch = file;
    scratch += ".saving";
    {
        std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
        out << text;
        // Brings a write error out while it can still be tested; the destructor would flush too,
        // but reports nothing.
        out.flush();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(scratch, ignored);
            throw host::EFCreateError("Cannot create file \"%s\"", {file.string()});
        }
    }
    std::error_code failed;
    // The block above has closed the stream, since some platforms refuse to rename an open file.
    // With an error_code, a failure raises the framework's exception instead of filesystem_error.
    std::filesystem::rename(scratch, file, failed);
    if (failed) {
        std::filesystem::remove(scratch, failed);
        throw host::EFCreateError("Cannot create file \"%s\"", {file.string()});
    }
}

}  // namespace

Document::Document() : root_(new_root("Form1")) { root_->SetDesigning(true); }

Document::~Document() = default;

std::vector<host::TComponent*> Document::components() const {
    std::vector<host::TComponent*> result;
    for (int i = 0; i < root_->ComponentCount(); ++i)
        result.push_back(root_->Components(i));
    return result;
}

void Document::replace_root(std::unique_ptr<host::TComponent> root, std::filesystem::path file) {
    // Must come before the assignment below, which destroys the old root while a viewer may still
    // point into its tree.
    if (on_replacing)
        on_replacing();
    root_ = std::move(root);
    root_->SetDesigning(true);
    file_ = std::move(file);
    modified_ = false;
    // Sets design info directly, without Modified, so a form stored without places still opens as
    // unmodified.
    place_unplaced_icons();
    if (on_changed)
        on_changed();
}

void Document::new_form() { replace_root(new_root("Form1"), {}); }

void Document::load(const std::filesystem::path& file) {
    const std::string text = read_file(file);
    auto root = std::make_unique<host::TComponent>(nullptr);
    host::ReadComponentFromText(text, *root);
    replace_root(std::move(root), file);
}

std::string Document::text() const { return host::WriteComponentToText(*root_); }

void Document::save() {
    if (file_.empty())
        throw host::EInvalidOperation("The form has no file yet; save it as a file first");
    save_as(file_);
}

void Document::save_as(const std::filesystem::path& file) {
    // Comes first because it may raise; file_ and modified_ then keep their old values.
    write_file(file, text());
    file_ = file;
    modified_ = false;
    if (on_changed)
        on_changed();
}

std::string Document::title() const {
    std::string name = file_.empty() ? std::string("Untitled") : file_.filename().string();
    return modified_ ? name + "*" : name;
}

// Drops a leading T and counts up from 1 until neither a component nor the root has the name: with
// a root named Form1, class TForm gives Form2.
std::string Document::unique_name(const host::TClassInfo& component_class) const {
    std::string base = component_class.ClassName();
    if (base.size() > 1 && (base[0] == 'T' || base[0] == 't'))
        base.erase(0, 1);
    for (int n = 1;; ++n) {
        std::string name = base + std::to_string(n);
        if (!root_->FindComponent(name) && !host::SameText(name, root_->Name()))
            return name;
    }
}

host::TComponent& Document::place(const host::TClassInfo& component_class, int left, int top) {
    const std::string name = unique_name(component_class);
    // The unique_ptr owns the component until InsertComponent has returned, so an exception while
    // naming or inserting it frees it.
    std::unique_ptr<host::TComponent> made(component_class.Create(nullptr));
    made->SetName(name);
    made->SetDesigning(true);
    root_->InsertComponent(made.get());
    host::TComponent& component = *made.release();
    component.SetDesignInfo(design_info(left, top));
    Modified();
    return component;
}

void Document::remove(host::TComponent& component) {
    if (component.Owner() != root_.get())
        throw host::EInvalidOperation("Component %s is not on the form", {component.Name()});
    // Destroying tells every component that refers to it, which drops the reference.
    delete &component;
    Modified();
}

void Document::move(host::TComponent& component, int left, int top) {
    // Compared in packed form, so a drag that ends where it began does not count as a change.
    const std::int32_t info = design_info(left, top);
    if (component.DesignInfo() == info)
        return;
    component.SetDesignInfo(info);
    Modified();
}

IconPlace Document::place_of(const host::TComponent& component) const {
    const auto bits = static_cast<std::uint32_t>(component.DesignInfo());
    return {static_cast<int>(bits & 0xFFFF), static_cast<int>(bits >> 16)};
}

// Fills rows of six. The slot comes from the index among all components, placed ones included:
// index 7 is column 1, row 1, so it lands at 24 + 80 = 104 both ways.
void Document::place_unplaced_icons() {
    const auto all = components();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i]->DesignInfo() == 0)
            all[i]->SetDesignInfo(design_info(first_icon + static_cast<int>(i % icons_per_row) * icon_step,
                                              first_icon + static_cast<int>(i / icons_per_row) * icon_step));
}

void Document::Modified() {
    host::TDesigner::Modified();
    modified_ = true;
    if (on_changed)
        on_changed();
}

}  // namespace rowfeed::designer
