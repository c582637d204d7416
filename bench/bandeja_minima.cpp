// The least a Qt 6 tray program does: the yardstick for the program's start-up and memory.
// With --balao it also pops a start balloon, to show what the text alone costs.
#include <QApplication>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char* argv[])
{
    QApplication aplicacao(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap figura(32, 32);
    figura.fill(Qt::darkRed);
    QSystemTrayIcon icone{QIcon(figura)};
    icone.show();
    if (QApplication::arguments().contains(QStringLiteral("--balao")))
        icone.showMessage(QString(), QStringLiteral("MIRAVO - Em Execução"));
    return QApplication::exec();
}
