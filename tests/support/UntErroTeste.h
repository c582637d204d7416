#pragma once

#include <QString>
#include <stdexcept>

// A failure of the test helpers themselves, with the server's or client's code when there is one.
class EErroTeste : public std::runtime_error {
public:
    EErroTeste(unsigned codigo, const QString& texto)
        : std::runtime_error(texto.toStdString())
        , m_codigo(codigo)
    {
    }

    unsigned codigo() const { return m_codigo; }

private:
    unsigned m_codigo;
};
