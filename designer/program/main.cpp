// rowfeed-designer [FILE]: designs a form of Rowfeed components; FILE is a stored form to open.
#include "designer/program/MainWindow.h"
#include "designer/qtview/QtHost.h"
#include "design/mvSQLEditors.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("rowfeed-designer");
    const QStringList files = QApplication::arguments().mid(1);
    if (files.size() > 1 || (!files.isEmpty() && files.front().startsWith('-'))) {
        std::fprintf(stderr, "usage: rowfeed-designer [FILE]\n");
        return 2;
    }
    rowfeed::Register();
    rowfeed::designer::QtHost host;
    rowfeed::designer::MainWindow window;
    window.show();
    if (!files.isEmpty())
        window.open_file(files.front());
    return QApplication::exec();
}
