// The string list editor's window.
#include "designer/program/LinesDialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace rowfeed::designer {

// Builds a modal-style editor around one plain text box in a fixed-width font, with OK and Cancel
// mapped to the dialog's accepted and rejected results.
LinesDialog::LinesDialog(const QString& title, const QString& text, QWidget* parent)
    : QDialog(parent), editor_(new QPlainTextEdit(this)) {
    setObjectName("lines");
    setWindowTitle(title);
    editor_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    editor_->setPlainText(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* column = new QVBoxLayout(this);
    column->addWidget(editor_);
    column->addWidget(buttons);
    resize(480, 320);
}

// Returns the current text whatever button closed the dialog, so the caller has to check the
// result before keeping it.
QString LinesDialog::text() const { return editor_->toPlainText(); }

}  // namespace rowfeed::designer
