/*
 * Keeps the message twice: UTF-8 for what(), QString for texto().
 */
#include "UntErroBanco.h"

EErroBanco::EErroBanco(int codigo, const QString& texto)
    : std::runtime_error(texto.toStdString())
    , m_codigo(codigo)
    , m_texto(texto)
{
}
