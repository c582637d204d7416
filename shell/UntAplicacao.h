#pragma once

#include <QIcon>
#include <QString>

// The executable's file name cut at its first full stop, every character after the first
// in lower case: "MIRAVO_LOJAS_PC" gives "Miravo_lojas_pc".
QString tituloAplicacao(const QString& arquivo);

// The title of the running program; it captions every box and is the tray's tooltip.
QString tituloAplicacao();

// The application icon of the executable, the window and the tray.
QIcon iconeAplicacao();
// The same picture in the sizes a tray shows.
QIcon iconeBandeja();
