/*
 * Reads the system clock in local time, anew at each call.
 */
#include "UntRelogio.h"

#include <QDateTime>

QDate TRelogioLocal::dataAtual() const
{
    return QDate::currentDate();
}

QTime TRelogioLocal::horaAtual() const
{
    return QTime::currentTime();
}
