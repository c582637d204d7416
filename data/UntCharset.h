#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

// The MySQL character set for a workstation's 8-bit code page; empty when the code page
// has none, and then the server's default applies.
QString charsetParaCodePage(int codePage);

// The workstation's 8-bit code page: on Linux the locale's codeset (UTF-8 is 65001).
// The C/POSIX locale names no code page and counts as 1252, that of the Portuguese shops.
int codePageDoCodeset(const QByteArray& codeset);
int codePageDaEstacao();

// Converts between Qt's strings and the bytes of one MySQL character set.
class TCodificador {
public:
    explicit TCodificador(const QString& charsetMysql);

    QString charset() const { return m_charset; }
    // Throws EErroBanco naming the first character that the charset cannot carry.
    QByteArray codificar(const QString& texto) const;
    // Bytes that are not valid in the charset come out as U+FFFD.
    QString decodificar(const QByteArray& bytes) const;

private:
    struct FecharIconv {
        void operator()(void* cd) const;
    };
    void* descritor(std::unique_ptr<void, FecharIconv>& d, const char* para, const char* de) const;

    QString m_charset;
    const char* m_nomeIconv;
    bool m_asciiIgual; // plain ASCII is the same bytes in this charset
    // Opened at the first text that is not plain ASCII: each holds some 32 KB of buffers.
    mutable std::unique_ptr<void, FecharIconv> m_para;
    mutable std::unique_ptr<void, FecharIconv> m_de;
};
