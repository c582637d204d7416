#pragma once

#include "UntServidorTeste.h"

#include <QString>

// A database of its own for one test: t_<random> with the schema loaded and the program's
// account given the rights that grants.sql gives, dropped again at the end. Tests that run
// in parallel never share tables this way.
class TBancoIsolado {
public:
    // servidor must outlive the database.
    explicit TBancoIsolado(const TServidorTeste& servidor = TServidorTeste::padrao());
    ~TBancoIsolado();
    TBancoIsolado(const TBancoIsolado&) = delete;
    TBancoIsolado& operator=(const TBancoIsolado&) = delete;

    const QString& nome() const { return m_nome; }
    const TServidorTeste& servidor() const { return m_servidor; }

    TParametrosConexao parametrosPrograma() const { return m_servidor.parametrosPrograma(m_nome); }
    TParametrosConexao parametrosRoot() const { return m_servidor.parametrosRoot(m_nome); }

    // As root, in this database.
    void executar(const QString& sql) const { m_servidor.executar(sql, m_nome); }
    QList<QStringList> consultar(const QString& sql) const
    {
        return m_servidor.consultar(sql, m_nome);
    }

    // Runs grants.sql here for the given account, as the people who run the central
    // database would; the program's account is set up this way by the constructor.
    void concederPrograma(const QString& usuario, const QString& host, const QString& senha) const;

    // Makes the server refuse every INSERT into panico with the given text (a trigger that
    // SIGNALs), until aceitarPanico() lets them through again.
    void recusarPanico(const QString& mensagem) const;
    void aceitarPanico() const;

private:
    const TServidorTeste& m_servidor;
    QString m_nome;
};
