/*
 * Opens a library by name and looks up its functions through the Windows loader or dlopen, leaving
 * any failure as text in m_erro, which makes ligar skip all later lookups.
 */
#include "UntBibliotecaDinamica.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

TBibliotecaDinamica::TBibliotecaDinamica(const char* nome)
{
#if defined(_WIN32)
    m_biblioteca = LoadLibraryA(nome);
    if (!m_biblioteca)
        m_erro = QStringLiteral("error %1").arg(GetLastError());
#else
    // Local: its names stay out of the global scope.
    m_biblioteca = dlopen(nome, RTLD_NOW | RTLD_LOCAL);
    // dlerror clears its message once read, so the text is copied at once.
    if (!m_biblioteca)
        m_erro = QString::fromLocal8Bit(dlerror());
#endif
}

void* TBibliotecaDinamica::simbolo(const char* nome)
{
#if defined(_WIN32)
    void* endereco =
        reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_biblioteca), nome));
    // Never reached with a null library through ligar, because the failed open has already filled
    // m_erro.
    if (!endereco)
        m_erro = QStringLiteral("no function %1 (error %2)")
                     .arg(QString::fromLatin1(nome))
                     .arg(GetLastError());
#else
    void* endereco = dlsym(m_biblioteca, nome);
    if (!endereco)
        m_erro = QString::fromLocal8Bit(dlerror());
#endif
    return endereco;
}
