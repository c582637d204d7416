#pragma once

#include <QString>
#include <stdexcept>

// The one error type of the data layer: the server's or the client library's code and
// text, or the layer's own (code 0).
class EErroBanco : public std::runtime_error {
public:
    EErroBanco(int codigo, const QString& texto);
    explicit EErroBanco(const QString& texto)
        : EErroBanco(0, texto)
    {
    }

    int codigo() const { return m_codigo; }
    QString texto() const { return m_texto; }

private:
    int m_codigo;
    QString m_texto;
};
