#include "UntAplicacao.h"
#include "UntDMPrincipal.h"
#include "UntFrmConexao.h"
#include "UntFrmPrincipal.h"
#include "UntLinhaComando.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Before the application object: --help and --version need no display.
    const TLinhaComando linha = lerLinhaComando(argc, argv);
    if (linha.sair)
        return *linha.sair;

    QApplication aplicacao(argc, argv);
    if (linha.modo == TModoExecucao::conexao) {
        QApplication::setWindowIcon(iconeAplicacao());
        TFrmConexao FrmConexao(TFrmConexao::escopoPadrao());
        return FrmConexao.exec() == QDialog::Accepted ? 0 : 1;
    }
    // A tray program: hiding the window ends nothing.
    QApplication::setQuitOnLastWindowClosed(false);

    // The application owns both, for the whole run, and creates the window first.
    TFrmPrincipal FrmPrincipal;
    // After the tray icon is up: the boxes and dialogs take it from here.
    QApplication::setWindowIcon(iconeAplicacao());
    TDMPrincipal DMPrincipal;
    FrmPrincipal.setDMPrincipal(&DMPrincipal);
    // Unusable settings at a login open the settings dialog instead of only failing.
    DMPrincipal.Conexao.setFonteParametros(fonteComDialogo(&FrmPrincipal));
    FrmPrincipal.iniciar();

    return QApplication::exec();
}
