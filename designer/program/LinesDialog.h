// The string list editor: a property's lines (a query's SQL, an update object's statements)
// in a multi-line editor, kept on OK.
#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace rowfeed::designer {

class LinesDialog : public QDialog {
public:
    LinesDialog(const QString& title, const QString& text, QWidget* parent = nullptr);
    QString text() const;
    QPlainTextEdit& editor() const noexcept { return *editor_; }

private:
    QPlainTextEdit* editor_;
};

}  // namespace rowfeed::designer
