/*
 * Pins down the charset lookups and the text conversion between QString and the bytes of a MySQL
 * charset. Two table-driven tests cover the lookups: code page to charset name, and locale codeset
 * to code page. The others drive TCodificador, which is strict when encoding, where a character
 * the charset lacks throws, and lenient when decoding, where a bad byte is replaced.
 */
#include "UntCharset.h"
#include "UntErroBanco.h"

#include <QTest>

class TstCharset : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void codePage_data();
    void codePage();
    void codeset_data();
    void codeset();
    void idaEVolta_data();
    void idaEVolta();
    void caractereQueFalta();
    void bytesInvalidos();
};

void TstCharset::codePage_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QString>("charset");
    QTest::newRow("1252 Western") << 1252 << QStringLiteral("latin1");
    QTest::newRow("850 DOS") << 850 << QStringLiteral("cp850");
    QTest::newRow("437 counts as 850") << 437 << QStringLiteral("cp850");
    QTest::newRow("949 Korean") << 949 << QStringLiteral("euckr");
    QTest::newRow("10001 Mac Japanese") << 10001 << QStringLiteral("sjis");
    QTest::newRow("20866 KOI8-R") << 20866 << QStringLiteral("koi8r");
    QTest::newRow("28603 Baltic") << 28603 << QStringLiteral("latin7");
    QTest::newRow("65001 UTF-8") << 65001 << QStringLiteral("utf8mb4");
    // An empty name means there is no charset for the code page. The lookups chain on this:
    // codeset ARMSCII-8 gives 0, and 0 gives an empty name.
    QTest::newRow("unmapped") << 1258 << QString();
    QTest::newRow("none") << 0 << QString();
}

void TstCharset::codePage()
{
    QFETCH(int, codePage);
    QFETCH(QString, charset);
    QCOMPARE(charsetParaCodePage(codePage), charset);
}

void TstCharset::codeset_data()
{
    QTest::addColumn<QByteArray>("codeset");
    QTest::addColumn<int>("codePage");
    QTest::newRow("UTF-8") << QByteArray("UTF-8") << 65001;
    QTest::newRow("lower case") << QByteArray("utf-8") << 65001;
    QTest::newRow("ISO-8859-1") << QByteArray("ISO-8859-1") << 28591;
    QTest::newRow("KOI8-R") << QByteArray("KOI8-R") << 20866;
    QTest::newRow("GBK") << QByteArray("GBK") << 936;
    // This is what glibc calls plain ASCII in the C locale. It counts as Western, not as unknown.
    QTest::newRow("C locale") << QByteArray("ANSI_X3.4-1968") << 1252;
    QTest::newRow("unknown") << QByteArray("ARMSCII-8") << 0;
}

void TstCharset::codeset()
{
    QFETCH(QByteArray, codeset);
    QFETCH(int, codePage);
    QCOMPARE(codePageDoCodeset(codeset), codePage);
}

void TstCharset::idaEVolta_data()
{
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QByteArray>("bytes");
    // MySQL's latin1 has the euro sign at 0x80, where ISO-8859-1 has a control character.
    QTest::newRow("latin1 is Windows-1252")
        << QStringLiteral("latin1") << QStringLiteral("Pânico €") << QByteArray("P\xE2nico \x80");
    QTest::newRow("utf8mb4") << QStringLiteral("utf8mb4") << QStringLiteral("ção 😀")
                             << QByteArray("\xC3\xA7\xC3\xA3o \xF0\x9F\x98\x80");
    // The second byte of this character is 0x5C, the ASCII backslash, and must not be taken for
    // one.
    QTest::newRow("gbk") << QStringLiteral("gbk") << QStringLiteral("縗'")
                         << QByteArray("\xBF\x5C'");
    QTest::newRow("koi8r") << QStringLiteral("koi8r") << QStringLiteral("Я") << QByteArray("\xF1");
}

void TstCharset::idaEVolta()
{
    QFETCH(QString, charset);
    QFETCH(QString, texto);
    QFETCH(QByteArray, bytes);
    const TCodificador c(charset);
    QCOMPARE(c.codificar(texto), bytes);
    QCOMPARE(c.decodificar(bytes), texto);
}

void TstCharset::caractereQueFalta()
{
    const TCodificador c(QStringLiteral("latin1"));
    try {
        // Ł is the first character outside latin1, so the error has to name U+0141.
        c.codificar(QStringLiteral("Łódź"));
        QFAIL("a character outside latin1 was sent");
    } catch (const EErroBanco& e) {
        QVERIFY2(e.texto().contains(QStringLiteral("U+0141")), qPrintable(e.texto()));
        QVERIFY(e.texto().contains(QStringLiteral("latin1")));
    }
}

void TstCharset::bytesInvalidos()
{
    const TCodificador c(QStringLiteral("utf8mb4"));
    // The literal is split because "\xFFb" would be read as one longer hex escape.
    QCOMPARE(c.decodificar(QByteArray("a\xFF"
                                      "b")),
             QStringLiteral("a\uFFFDb"));
}

QTEST_GUILESS_MAIN(TstCharset)
#include "tst_charset.moc"
