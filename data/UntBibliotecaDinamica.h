#pragma once

#include <QString>

// A library opened at run time instead of at start-up, and kept open for the rest of the run
// (GLib's type system, for one, keeps what it registered). Its functions are bound to
// pointers whose types come from the library's own header, so nothing links to it.
class TBibliotecaDinamica {
public:
    explicit TBibliotecaDinamica(const char* nome);

    // Empty while the library and every function asked for were found; else the loader's
    // reason for the first that was not.
    const QString& erro() const { return m_erro; }

    template <typename F> void ligar(F& funcao, const char* nome)
    {
        funcao = nullptr;
        if (m_erro.isEmpty())
            funcao = reinterpret_cast<F>(simbolo(nome));
    }

private:
    void* simbolo(const char* nome);

    void* m_biblioteca = nullptr;
    QString m_erro;
};
