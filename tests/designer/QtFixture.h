// What the Qt tests share: the design-time fixture (a form with a connection to the embedded
// server, a query and an update object) with Qt standing behind the application, and the
// user's gestures on widgets.
#pragma once

#include "tests/design/DesignFixture.h"

#include "designer/qtview/FormView.h"
#include "designer/qtview/QtHost.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>

namespace designer_test {

class QtTest : public design_test::DesignTest {
protected:
    void SetUp() override {
        DesignTest::SetUp();
        Qt = std::make_unique<rowfeed::designer::QtHost>();
    }
    void TearDown() override {
        Qt.reset();
        DesignTest::TearDown();
    }
    // The script the user plays on the next modal form's window.
    void OnShown(std::function<void(rowfeed::designer::FormView&)> Script) {
        Shown = false;
        Qt->on_shown = [this, Script](rowfeed::designer::FormView& View) {
            Shown = true;
            Script(View);
        };
    }
    std::unique_ptr<rowfeed::designer::QtHost> Qt;
    bool Shown = false;
};

// Clicks the list's item of that text, as the mouse does.
inline void ClickItem(QListWidget& List, const std::string& Text) {
    const auto Found = List.findItems(QString::fromStdString(Text), Qt::MatchExactly);
    ASSERT_EQ(Found.size(), 1) << Text;
    QTest::mouseClick(List.viewport(), Qt::LeftButton, {}, List.visualItemRect(Found[0]).center());
}

// Chooses the combo box's item of that text with the keyboard, from no item chosen.
inline void ChooseItem(QComboBox& Combo, const std::string& Text) {
    const int Wanted = Combo.findText(QString::fromStdString(Text));
    ASSERT_GE(Wanted, 0) << Text;
    Combo.setFocus();
    while (Combo.currentIndex() < Wanted)
        QTest::keyClick(&Combo, Qt::Key_Down);
    ASSERT_EQ(Combo.currentIndex(), Wanted);
}

// Closes the message box that the next action brings up, keeping its text.
inline void CloseNextMessageBox(std::string& Text) {
    QTimer::singleShot(0, [&Text] {
        if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            Text = Box->text().toStdString();
            Box->accept();
        }
    });
}

}  // namespace designer_test
