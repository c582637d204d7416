#pragma once

#include <QString>

// The logged-in supervisor, written only by the login.
struct TEstadoLogin {
    QString logado; // "", "SIM" or "NÃO"; only exactly "SIM" is logged in
    qint32 idt_cliente = 0;
    qint32 idt_loja = 0;
    qint32 idt_supervisor_loja = 0;
    QString nome;
    QString usernome;

    bool estaLogado() const { return logado == QStringLiteral("SIM"); }
};
