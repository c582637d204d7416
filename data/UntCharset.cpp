/*
 * Finds the MySQL character set that suits the workstation's code page, and converts text between
 * QString and the bytes of such a set. A code page number, taken from Windows or from the locale's
 * codeset name, leads to a MySQL name, and TCodificador turns that name into an iconv encoding.
 * Both directions go through UTF-8 and share converter, differing in what happens at a sequence
 * iconv rejects: encoding throws, decoding puts in a mark and goes on. Pure ASCII skips iconv
 * where the character set allows it.
 */
#include "UntCharset.h"

#include "UntErroBanco.h"

#include <QHash>
#include <algorithm>
#include <clocale>
#include <cstring>
#include <iconv.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <langinfo.h>
#endif

namespace {

struct TCodePage {
    int codePage;
    const char* charset;
};

// Windows code pages and the MySQL character set of each.
constexpr TCodePage codePages[] = {
    {437, "cp850"},    {850, "cp850"},    {858, "cp850"},      {852, "cp852"},
    {866, "cp866"},    {874, "tis620"},   {932, "cp932"},      {936, "gbk"},
    {949, "euckr"},    {950, "big5"},     {1250, "latin2"},    {1251, "cp1251"},
    {1252, "latin1"},  {1253, "greek"},   {1254, "latin5"},    {1255, "hebrew"},
    {1256, "cp1256"},  {1257, "cp1257"},  {10000, "macroman"}, {10001, "sjis"},
    {10002, "big5"},   {10008, "gb2312"}, {10021, "tis620"},   {10029, "macce"},
    {20107, "swe7"},   {20127, "ascii"},  {20866, "koi8r"},    {20932, "ujis"},
    {20936, "gb2312"}, {20949, "euckr"},  {21866, "koi8u"},    {28591, "latin1"},
    {28592, "latin2"}, {28597, "greek"},  {28598, "hebrew"},   {28599, "latin5"},
    {28603, "latin7"}, {38598, "hebrew"}, {51932, "ujis"},     {51936, "gb2312"},
    {51949, "euckr"},  {51950, "big5"},   {65001, "utf8mb4"},
};

// The encoding iconv knows for each MySQL character set; MySQL's latin1 is Windows-1252.
const char* nomeIconv(const QString& charset)
{
    // Also holds names that no code page above leads to, such as cp1250, utf8 and binary, since a
    // caller may pass any MySQL name. The bytes of binary are read as Windows-1252.
    static const QHash<QString, const char*> nomes = {
        {QStringLiteral("cp850"), "CP850"},
        {QStringLiteral("cp852"), "CP852"},
        {QStringLiteral("cp866"), "CP866"},
        {QStringLiteral("tis620"), "TIS-620"},
        {QStringLiteral("cp932"), "CP932"},
        {QStringLiteral("gbk"), "GBK"},
        {QStringLiteral("euckr"), "EUC-KR"},
        {QStringLiteral("big5"), "BIG5"},
        {QStringLiteral("latin1"), "CP1252"},
        {QStringLiteral("latin2"), "ISO-8859-2"},
        {QStringLiteral("cp1250"), "CP1250"},
        {QStringLiteral("cp1251"), "CP1251"},
        {QStringLiteral("greek"), "ISO-8859-7"},
        {QStringLiteral("latin5"), "ISO-8859-9"},
        {QStringLiteral("hebrew"), "ISO-8859-8"},
        {QStringLiteral("cp1256"), "CP1256"},
        {QStringLiteral("cp1257"), "CP1257"},
        {QStringLiteral("macroman"), "MACINTOSH"},
        {QStringLiteral("sjis"), "SHIFT_JIS"},
        {QStringLiteral("gb2312"), "EUC-CN"},
        {QStringLiteral("macce"), "MAC-CENTRALEUROPE"},
        {QStringLiteral("swe7"), "SEN_850200_B"},
        {QStringLiteral("ascii"), "US-ASCII"},
        {QStringLiteral("koi8r"), "KOI8-R"},
        {QStringLiteral("koi8u"), "KOI8-U"},
        {QStringLiteral("ujis"), "EUC-JP"},
        {QStringLiteral("latin7"), "ISO-8859-13"},
        {QStringLiteral("utf8mb4"), "UTF-8"},
        {QStringLiteral("utf8"), "UTF-8"},
        {QStringLiteral("utf8mb3"), "UTF-8"},
        {QStringLiteral("binary"), "CP1252"},
    };
    // Case does not matter in the lookup; an unknown name gives nullptr, which the TCodificador
    // constructor turns into an error.
    return nomes.value(charset.toLower(), nullptr);
}

} // namespace

QString charsetParaCodePage(int codePage)
{
    // An unlisted code page gives an empty string. Several pages may share a set: 28591 and 1252
    // both give latin1.
    for (const auto& c : codePages) {
        if (c.codePage == codePage)
            return QString::fromLatin1(c.charset);
    }
    return {};
}

// Takes the codeset name in any case and returns 0 for one it does not know, a number that
// charsetParaCodePage answers with an empty string. Plain ASCII names give 1252 rather than 20127,
// so a workstation in the C locale ends up with latin1 and not ascii.
int codePageDoCodeset(const QByteArray& codeset)
{
    static const QHash<QByteArray, int> codesets = {
        {"UTF-8", 65001},      {"UTF8", 65001},        {"ISO-8859-1", 28591},
        {"ISO-8859-2", 28592}, {"ISO-8859-7", 28597},  {"ISO-8859-8", 28598},
        {"ISO-8859-9", 28599}, {"ISO-8859-13", 28603}, {"ISO-8859-15", 1252},
        {"CP1250", 1250},      {"CP1251", 1251},       {"CP1252", 1252},
        {"CP1253", 1253},      {"CP1254", 1254},       {"CP1255", 1255},
        {"CP1256", 1256},      {"CP1257", 1257},       {"KOI8-R", 20866},
        {"KOI8-U", 21866},     {"GBK", 936},           {"GB2312", 20936},
        {"EUC-CN", 20936},     {"BIG5", 950},          {"BIG5-HKSCS", 950},
        {"EUC-KR", 51949},     {"EUC-JP", 51932},      {"SHIFT_JIS", 932},
        {"TIS-620", 874},      {"CP850", 850},         {"CP852", 852},
        {"CP866", 866},        {"CP437", 437},         {"ANSI_X3.4-1968", 1252},
        {"ASCII", 1252},       {"US-ASCII", 1252},
    };
    return codesets.value(codeset.toUpper(), 0);
}

int codePageDaEstacao()
{
#ifdef _WIN32
    return static_cast<int>(GetACP());
#else
    // Qt sets LC_CTYPE from the environment; without an application object we do it here.
    if (const char* atual = std::setlocale(LC_CTYPE, nullptr); !atual || qstrcmp(atual, "C") == 0)
        std::setlocale(LC_CTYPE, "");
    return codePageDoCodeset(QByteArray(nl_langinfo(CODESET)));
#endif
}

void TCodificador::FecharIconv::operator()(void* cd) const
{
    iconv_close(static_cast<iconv_t>(cd));
}

TCodificador::TCodificador(const QString& charsetMysql)
    : m_charset(charsetMysql)
    , m_nomeIconv(nomeIconv(charsetMysql))
    // Plain ASCII is the same bytes in every charset here but these two.
    , m_asciiIgual(charsetMysql != QLatin1String("swe7") && charsetMysql != QLatin1String("sjis"))
{
    // Refusing the name here means descritor never hands iconv_open a null encoding.
    if (!m_nomeIconv)
        throw EErroBanco(QStringLiteral("Unsupported character set '%1'").arg(charsetMysql));
}

// Opens the descriptor at its first use and keeps it in d for later calls, so an object that meets
// only ASCII may never open one. A descriptor carries conversion state, so two threads must not
// convert in the same direction through one object at once.
void* TCodificador::descritor(std::unique_ptr<void, FecharIconv>& d, const char* para,
                              const char* de) const
{
    if (!d) {
        iconv_t cd = iconv_open(para, de);
        // iconv_open reports failure as -1, not null. Testing before reset keeps that value away
        // from FecharIconv, which would try to close it.
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw EErroBanco(QStringLiteral("Unsupported character set '%1'").arg(m_charset));
        d.reset(cd);
    }
    return d.get();
}

namespace {

// Runs iconv over all of entrada; at a sequence it cannot convert, invalido(in, inLeft,
// out, outLeft) either throws or steps over it.
template <class FInvalido>
QByteArray converter(iconv_t cd, QByteArray entrada, FInvalido&& invalido)
{
    // Four output bytes per input byte cover every charset here, U+FFFD marks included.
    QByteArray saida(entrada.size() * 4 + 4, Qt::Uninitialized);
    // entrada is a copy of its own, so the non-const pointer iconv asks for does not touch the
    // caller's bytes.
    char* in = entrada.data();
    size_t inLeft = static_cast<size_t>(entrada.size());
    char* out = saida.data();
    size_t outLeft = static_cast<size_t>(saida.size());
    // Puts the reused descriptor back in its initial state, as an earlier conversion may have been
    // left halfway by an exception.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // iconv stops with in at the offending sequence. Any -1 goes to invalido without a look at
    // errno, so the output must never run full, and invalido must throw or advance in, or the loop
    // would not end.
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1))
            invalido(in, inLeft, out, outLeft);
    }
    // Lets an encoding with shift states write its closing sequence, which has to come before the
    // size is taken.
    iconv(cd, nullptr, nullptr, &out, &outLeft);
    // What is left unused is cut off: the latin1 byte E9 gets a buffer of 1 * 4 + 4 = 8, becomes
    // C3 A9 and leaves outLeft at 6, so 2 bytes remain.
    saida.truncate(saida.size() - static_cast<qsizetype>(outLeft));
    return saida;
}

} // namespace

QByteArray TCodificador::codificar(const QString& texto) const
{
    // Empty text takes this way out too.
    if (m_asciiIgual &&
        std::all_of(texto.begin(), texto.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return texto.toLatin1();
    const auto para = static_cast<iconv_t>(descritor(m_para, m_nomeIconv, "UTF-8"));
    return converter(para, texto.toUtf8(), [this](char*& in, size_t& inLeft, char*&, size_t&) {
        // Name the character the charset lacks rather than send a silent '?'.
        const QString resto = QString::fromUtf8(in, static_cast<qsizetype>(inLeft));
        // Going through UCS-4 gives the whole character even where UTF-16 needs two units. The
        // code is padded to four hex digits: U+0416 sent to latin1 is reported as 0416.
        const char32_t cp = resto.isEmpty() ? 0 : resto.toUcs4().value(0);
        throw EErroBanco(QStringLiteral("Character '%1' (U+%2) cannot be represented in "
                                        "the connection character set %3")
                             .arg(QString::fromUcs4(&cp, 1))
                             .arg(static_cast<uint>(cp), 4, 16, QLatin1Char('0'))
                             .arg(m_charset));
    });
}

QString TCodificador::decodificar(const QByteArray& bytes) const
{
    // char may be signed, and without the cast a byte such as 0xE9 would be negative and pass for
    // ASCII.
    if (m_asciiIgual &&
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }))
        return QString::fromLatin1(bytes);
    const auto de = static_cast<iconv_t>(descritor(m_de, "UTF-8", m_nomeIconv));
    return QString::fromUtf8(
        converter(de, bytes, [](char*& in, size_t& inLeft, char*& out, size_t& outLeft) {
            // Step over one bad byte and mark it.
            std::memcpy(out, "\xEF\xBF\xBD", 3);
            // Both pointers and both counts have to move together, because iconv resumes from
            // them. In utf8mb4 the bytes 61 FF 62 come out as a, U+FFFD, b: one bad byte costs one
            // mark and the rest is still read.
            out += 3;
            outLeft -= 3;
            ++in;
            --inLeft;
        }));
}
