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
#include <QPushButton>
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

// The widget of a dialog's control, of the class it must be.
template <class W>
W& WidgetOf(rowfeed::designer::FormView& View, const host::TControl* C) { return View.widget_as<W>(*C); }

// Lets Qt deliver what is queued (deferred refreshes, posted events).
inline void Settle() {
    for (int I = 0; I < 3; ++I)
        QCoreApplication::processEvents();
}

// Clicks the list's item of that text, as the mouse does.
inline void ClickItem(QListWidget& List, const std::string& Text) {
    const auto Found = List.findItems(QString::fromStdString(Text), Qt::MatchExactly);
    ASSERT_EQ(Found.size(), 1) << Text;
    QTest::mouseClick(List.viewport(), Qt::LeftButton, {}, List.visualItemRect(Found[0]).center());
}

// Chooses the combo box's item of that text with the arrow keys.
inline void ChooseItem(QComboBox& Combo, const std::string& Text) {
    const int Wanted = Combo.findText(QString::fromStdString(Text));
    ASSERT_GE(Wanted, 0) << Text;
    Combo.setFocus();
    while (Combo.currentIndex() != Wanted)
        QTest::keyClick(&Combo, Combo.currentIndex() < Wanted ? Qt::Key_Down : Qt::Key_Up);
    Settle();
}

// Acts on the next modal window or menu that comes up, once Act takes it (Act says whether it
// did); windows come up inside a modal loop, where only a timer reaches them.
inline void WhenUp(std::function<bool(QWidget*)> Act) {
    auto* Poll = new QTimer(qApp);
    auto Tries = std::make_shared<int>(0);
    QObject::connect(Poll, &QTimer::timeout, Poll, [Poll, Act, Tries] {
        QWidget* Up = QApplication::activePopupWidget();
        if (!Up)
            Up = QApplication::activeModalWidget();
        if ((Up && Act(Up)) || ++*Tries > 2000) {
            Poll->stop();
            Poll->deleteLater();
        }
    });
    Poll->start(5);
}

// Answers the next message box with that button (OK when it has none such), keeping its text.
inline void Answer(QMessageBox::StandardButton Button, std::string* Text = nullptr) {
    WhenUp([Button, Text](QWidget* W) {
        auto* Box = qobject_cast<QMessageBox*>(W);
        if (!Box)
            return false;
        if (Text)
            *Text = Box->text().toStdString();
        if (QAbstractButton* Chosen = Box->button(Button))
            Chosen->click();
        else
            Box->accept();
        return true;
    });
}

}  // namespace designer_test
