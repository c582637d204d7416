#include "UntCaixaMensagem.h"

#include "UntAplicacao.h"

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

TCaixaMensagem::TCaixaMensagem(QWidget* dono, QMessageBox::Icon icone, const QString& texto)
    : QMessageBox(dono)
{
    setWindowTitle(tituloAplicacao());
    setIcon(icone);
    // Server texts may hold "<"; they are never markup.
    setTextFormat(Qt::PlainText);
    setText(texto);
    QPushButton* ok = addButton(QMessageBox::Ok);
    ok->setIcon(QIcon()); // a plain OK, whatever the desktop theme adds to it
    setDefaultButton(ok);
    setEscapeButton(QMessageBox::Ok);
}

void TCaixaMensagem::esperar()
{
    // QDialog::exec() would block the tray icon too; a window-modal box and a local loop
    // block only the caller and our windows.
    QEventLoop espera;
    connect(this, &QDialog::finished, &espera, &QEventLoop::quit);
    open();
    espera.exec(QEventLoop::DialogExec);
}

void TCaixaMensagem::showEvent(QShowEvent* evento)
{
    QMessageBox::showEvent(evento);
    const QWidget* dono = parentWidget();
    if (dono && dono->isVisible())
        return;
    // With the main window in the tray, the box goes to the middle of the work area.
    const QScreen* tela = dono ? dono->screen() : screen();
    if (!tela)
        tela = QGuiApplication::primaryScreen();
    const QRect area = tela->availableGeometry();
    const QSize moldura = frameGeometry().size();
    move(area.x() + (area.width() - moldura.width()) / 2,
         area.y() + (area.height() - moldura.height()) / 2);
}

void TCaixaMensagem::keyPressEvent(QKeyEvent* evento)
{
    // Ctrl+C copies the whole box as plain text, as the desktop's own boxes do.
    if (evento == QKeySequence::Copy) {
        const QString linha = QStringLiteral("---------------------------\n");
        QString botoes;
        for (const QAbstractButton* botao : buttons())
            botoes += botao->text().remove(u'&') + QStringLiteral("   ");
        QGuiApplication::clipboard()->setText(linha + windowTitle() + u'\n' + linha + text() +
                                              u'\n' + linha + botoes + u'\n' + linha);
        return;
    }
    QMessageBox::keyPressEvent(evento);
}

void mostrarCaixaMensagem(QWidget* dono, const QString& texto)
{
    TCaixaMensagem caixa(dono, QMessageBox::NoIcon, texto);
    caixa.setObjectName(QStringLiteral("caixaMensagem"));
    caixa.esperar();
}
