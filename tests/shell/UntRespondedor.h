#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>

// What a box showed while it was open.
struct TCaixaVista {
    QString nome;
    QString titulo;
    QString texto;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    Qt::TextFormat formato = Qt::AutoText;
    QStringList botoes;
    Qt::WindowModality modalidade = Qt::NonModal;
    QWidget* dono = nullptr;
    QPoint centro;
};

// Watches for message boxes while it lives: each one that opens is recorded, then
// `durante` runs (still inside the box's wait), then its OK is clicked. A box opened
// inside `durante` needs a respondent of its own: a timer does not fire inside itself.
class TRespondedor : public QObject {
public:
    QList<TCaixaVista> vistas;
    std::function<void(QMessageBox&)> durante;

    TRespondedor()
    {
        connect(&m_relogio, &QTimer::timeout, this, [this] { procurar(); });
        m_relogio.start(5);
    }

private:
    void procurar()
    {
        for (QWidget* janela : QApplication::topLevelWidgets()) {
            auto* caixa = qobject_cast<QMessageBox*>(janela);
            if (!caixa || !caixa->isVisible() || caixa->property("respondida").toBool())
                continue;
            caixa->setProperty("respondida", true);
            TCaixaVista vista;
            vista.nome = caixa->objectName();
            vista.titulo = caixa->windowTitle();
            vista.texto = caixa->text();
            vista.icone = caixa->icon();
            vista.formato = caixa->textFormat();
            for (QAbstractButton* botao : caixa->buttons())
                vista.botoes << botao->text().remove(u'&');
            vista.modalidade = caixa->windowModality();
            vista.dono = caixa->parentWidget();
            vista.centro = caixa->frameGeometry().center();
            vistas << vista;
            QPointer<QMessageBox> viva(caixa);
            if (durante)
                durante(*caixa);
            if (viva && viva->button(QMessageBox::Ok))
                viva->button(QMessageBox::Ok)->click();
        }
    }

    QTimer m_relogio;
};
