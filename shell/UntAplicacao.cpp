#include "UntAplicacao.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QResource>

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
    // A tray slot is small, and the icon is what the start waits for: the small sizes only,
    // from bare RGBA bytes, so no image decoder is set up before the icon shows.
    static const QIcon icone = [] {
        QIcon i;
        for (int lado : {16, 32, 48}) {
            const QByteArray bytes =
                QResource(QStringLiteral(":/imagens/icone-%1.rgba").arg(lado)).uncompressedData();
            if (bytes.size() != lado * lado * 4)
                continue;
            const QImage imagem(reinterpret_cast<const uchar*>(bytes.constData()), lado, lado,
                                lado * 4, QImage::Format_RGBA8888);
            i.addPixmap(QPixmap::fromImage(imagem.copy()));
        }
        return i.isNull() ? iconeAplicacao() : i;
    }();
    return icone;
}
