#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow frame;
    frame.setWindowTitle(QStringLiteral("Velmora"));
    frame.setCentralWidget(new QMdiArea(&frame));
    frame.resize(900, 600);
    frame.show();
    return app.exec();
}
