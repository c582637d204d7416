#pragma once

#include <QMessageBox>

// A box captioned with the application title: one text, one OK. It is modal to the
// program's windows only, so the tray icon keeps answering while it is open.
class TCaixaMensagem : public QMessageBox {
    Q_OBJECT

public:
    TCaixaMensagem(QWidget* dono, QMessageBox::Icon icone, const QString& texto);

    // Shows the box and returns when it is dismissed; events go on meanwhile.
    void esperar();

protected:
    void showEvent(QShowEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;
};

// The message box of the login and the alarm: no icon.
void mostrarCaixaMensagem(QWidget* dono, const QString& texto);
