// The floor of bench/startup: a Qt Widgets hello world, a main window with
// one label, built with the same compiler and flags as the program.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Hello world")));
    window.resize(800, 600);
    window.show();
    return app.exec();
}
