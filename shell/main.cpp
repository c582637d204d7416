#include "UntAplicacao.h"
#include "UntDMPrincipal.h"
#include "UntFrmPrincipal.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication aplicacao(argc, argv);
    // A tray program: hiding the window ends nothing.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(iconeAplicacao());

    // The application owns both, for the whole run, and creates the window first.
    TFrmPrincipal FrmPrincipal;
    TDMPrincipal DMPrincipal;
    FrmPrincipal.setDMPrincipal(&DMPrincipal);
    FrmPrincipal.iniciar();

    return QApplication::exec();
}
