#include "UntAplicacao.h"

#include <QCoreApplication>
#include <QFileInfo>

QString tituloAplicacao(const QString& arquivo)
{
    QString nome = QFileInfo(arquivo).fileName();
    const qsizetype ponto = nome.indexOf(u'.');
    if (ponto >= 0)
        nome.truncate(ponto);
    if (nome.isEmpty())
        return nome;
    // The first character may be a surrogate pair; it stays as it is.
    const qsizetype primeiro = nome.at(0).isHighSurrogate() && nome.size() > 1 ? 2 : 1;
    return nome.left(primeiro) + nome.mid(primeiro).toLower();
}

QString tituloAplicacao()
{
    return tituloAplicacao(QCoreApplication::applicationFilePath());
}

QIcon iconeAplicacao()
{
    // Built once: the application, the window and the tray share it.
    static const QIcon icone = [] {
        QIcon i;
        for (int lado : {16, 32, 48, 64, 128, 256})
            i.addFile(QStringLiteral(":/imagens/icone-%1.png").arg(lado), QSize(lado, lado));
        return i;
    }();
    return icone;
}

QIcon iconeBandeja()
{
    // A tray slot is small: decoding the large images too only slows the start.
    static const QIcon icone = [] {
        QIcon i;
        for (int lado : {16, 32, 48})
            i.addFile(QStringLiteral(":/imagens/icone-%1.png").arg(lado), QSize(lado, lado));
        return i;
    }();
    return icone;
}
