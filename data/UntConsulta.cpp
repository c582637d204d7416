/*
 * Runs a predefined select and keeps its rows in memory, and inserts new records into the table
 * that select reads. The constructor finds the table and the parameters in the SQL text; open()
 * fills in the parameter values, matches the result columns to the declared fields and converts
 * each value. From then on a field's index in m_campos is also its index in every stored row and
 * its key in the pending record. append(), setCampo() and post() must follow in that order on an
 * open query, and reads see the first row only.
 */
#include "UntConsulta.h"

#include "UntErroBanco.h"

#include <cstdio>
#include <mysql.h>

namespace {

// The MySQL character set number for binary data. TEXT and BLOB columns arrive with the same type
// codes, so this number is what tells them apart.
constexpr unsigned int charsetBinario = 63;

QString nomeTipo(TTipoCampo t)
{
    switch (t) {
    case TTipoCampo::ftInteger:
        return QStringLiteral("Integer");
    case TTipoCampo::ftDate:
        return QStringLiteral("Date");
    case TTipoCampo::ftTime:
        return QStringLiteral("Time");
    case TTipoCampo::ftString:
        return QStringLiteral("String");
    case TTipoCampo::ftMemo:
        return QStringLiteral("Memo");
    case TTipoCampo::ftBlob:
        return QStringLiteral("Blob");
    }
    return {};
}

bool ehTexto(const TColuna& c)
{
    return c.charsetnr != charsetBinario;
}

bool ehBlob(int tipo)
{
    return tipo == MYSQL_TYPE_TINY_BLOB || tipo == MYSQL_TYPE_BLOB ||
           tipo == MYSQL_TYPE_MEDIUM_BLOB || tipo == MYSQL_TYPE_LONG_BLOB;
}

bool ehCaracteres(int tipo)
{
    return tipo == MYSQL_TYPE_VAR_STRING || tipo == MYSQL_TYPE_STRING || tipo == MYSQL_TYPE_VARCHAR;
}

// The field type a column would get on its own, for the mismatch message.
QString tipoDaColuna(const TColuna& c)
{
    // Signedness matters where the range outgrows the signed type: an unsigned INT reaches
    // 4294967295, so it is reported as LargeInt.
    const bool semSinal = c.flags & UNSIGNED_FLAG;
    switch (c.tipo) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
        return semSinal ? QStringLiteral("Word") : QStringLiteral("SmallInt");
    case MYSQL_TYPE_INT24:
        return QStringLiteral("Integer");
    case MYSQL_TYPE_LONG:
        return semSinal ? QStringLiteral("LargeInt") : QStringLiteral("Integer");
    case MYSQL_TYPE_LONGLONG:
        return QStringLiteral("LargeInt");
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
        return QStringLiteral("Float");
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return QStringLiteral("FMTBcd");
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return QStringLiteral("Date");
    case MYSQL_TYPE_TIME:
        return QStringLiteral("Time");
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return QStringLiteral("DateTime");
    case MYSQL_TYPE_YEAR:
        return QStringLiteral("SmallInt");
    case MYSQL_TYPE_BIT:
        return QStringLiteral("Boolean");
    default:
        break;
    }
    if (ehBlob(c.tipo))
        return ehTexto(c) ? QStringLiteral("Memo") : QStringLiteral("Blob");
    if (ehCaracteres(c.tipo) || c.tipo == MYSQL_TYPE_ENUM || c.tipo == MYSQL_TYPE_SET)
        return ehTexto(c) ? QStringLiteral("String") : QStringLiteral("Bytes");
    return QStringLiteral("Unknown");
}

// Decides whether a column may feed a declared field; open() relies on it when it converts without
// further checks. BIGINT is refused for ftInteger, while MEDIUMINT passes even unsigned, as its
// maximum of 16777215 fits. ftMemo takes both TEXT and VARCHAR, but ftString does not take TEXT.
bool aceita(TTipoCampo t, const TColuna& c)
{
    switch (t) {
    case TTipoCampo::ftInteger:
        // 32 bits at most: an unsigned INT would not fit a signed integer.
        return c.tipo == MYSQL_TYPE_TINY || c.tipo == MYSQL_TYPE_SHORT ||
               c.tipo == MYSQL_TYPE_INT24 ||
               (c.tipo == MYSQL_TYPE_LONG && !(c.flags & UNSIGNED_FLAG));
    case TTipoCampo::ftDate:
        return c.tipo == MYSQL_TYPE_DATE || c.tipo == MYSQL_TYPE_NEWDATE;
    case TTipoCampo::ftTime:
        return c.tipo == MYSQL_TYPE_TIME;
    case TTipoCampo::ftString:
        return (ehCaracteres(c.tipo) || c.tipo == MYSQL_TYPE_ENUM || c.tipo == MYSQL_TYPE_SET) &&
               ehTexto(c);
    case TTipoCampo::ftMemo:
        return (ehBlob(c.tipo) || ehCaracteres(c.tipo)) && ehTexto(c);
    case TTipoCampo::ftBlob:
        return ehBlob(c.tipo) && !ehTexto(c);
    }
    return false;
}

// Walks the SQL text, skipping quoted literals and identifiers: the text between
// parameters goes to texto(), each :name to parametro().
template <class FTexto, class FParametro>
void percorrerSql(const QString& sql, FTexto&& texto, FParametro&& parametro)
{
    // A colon starts a parameter only when a letter, digit or underscore follows, so the :=
    // operator stays plain text.
    const auto nomeContinua = [&sql](qsizetype k) {
        return k < sql.size() && (sql.at(k).isLetterOrNumber() || sql.at(k) == u'_');
    };
    QChar aspas;
    qsizetype inicio = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        // Only the quote character that opened a literal closes it. A doubled quote, as in
        // 'it''s', closes and reopens at once, so the colons after it are still skipped.
        if (!aspas.isNull()) {
            if (c == aspas)
                aspas = QChar();
        } else if (c == u'\'' || c == u'"' || c == u'`') {
            aspas = c;
        } else if (c == u':' && nomeContinua(i + 1)) {
            qsizetype j = i + 1;
            while (nomeContinua(j))
                ++j;
            // In "where X = :idloja" the colon is at 10 and the name ends before 17: texto() gets
            // the first 10 characters, parametro() gets idloja, and i is set to 16 so that the
            // loop's ++i goes on at 17.
            texto(QStringView(sql).mid(inicio, i - inicio));
            parametro(sql.mid(i + 1, j - i - 1));
            inicio = j;
            i = j - 1;
        }
    }
    // Runs even when nothing is left, so texto() may receive an empty view.
    texto(QStringView(sql).mid(inicio));
}

} // namespace

// Initialization follows the order of the members in the class: m_tabela needs m_sql already
// filled, because the argument has been moved from, and m_insertInicio needs m_tabela. The
// connection is held by reference and must outlive the query.
TConsulta::TConsulta(QString nome, TConexao& conexao, QStringList sql,
                     std::vector<TDefCampo> campos)
    : m_nome(std::move(nome))
    , m_conexao(conexao)
    , m_sql(std::move(sql))
    , m_campos(std::move(campos))
    , m_tabela(lerTabela(m_sql))
    , m_insertInicio("INSERT INTO " + m_tabela.toLatin1() + " (")
{
    // Kept in step with m_campos by index; conferirCampos() and montarInsert() depend on that.
    for (const TDefCampo& c : m_campos)
        m_nomesSql.push_back(c.nome.toLatin1());
    std::vector<QString> nomes;
    percorrerSql(
        m_sql.join(u'\n'), [](QStringView) {}, [&nomes](const QString& p) { nomes.push_back(p); });
    for (const QString& p : nomes) {
        // A name used several times, in whatever case, gets one entry and so one value for all its
        // places.
        const bool repetido =
            std::any_of(m_nomesParametros.begin(), m_nomesParametros.end(),
                        [&p](const QString& n) { return n.compare(p, Qt::CaseInsensitive) == 0; });
        if (!repetido)
            m_nomesParametros.push_back(p);
    }
    // Every value starts unset, which montarSelect() sends as NULL.
    m_valoresParametros.resize(m_nomesParametros.size());
}

QStringList TConsulta::parametros() const
{
    return QStringList(m_nomesParametros.begin(), m_nomesParametros.end());
}

QString TConsulta::lerTabela(const QStringList& sql)
{
    // The name after the first "from" word of the select.
    const QString texto = sql.join(u'\n');
    const auto palavra = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; };
    for (qsizetype i = texto.indexOf(QLatin1String("from"), 0, Qt::CaseInsensitive); i >= 0;
         i = texto.indexOf(QLatin1String("from"), i + 4, Qt::CaseInsensitive)) {
        // Accepts "from" only as a whole word followed by white space, so a column such as
        // valid_from is passed over. The length test must precede at(i + 4), which would otherwise
        // read past the end.
        if ((i > 0 && palavra(texto.at(i - 1))) || i + 4 >= texto.size() ||
            !texto.at(i + 4).isSpace())
            continue;
        qsizetype j = i + 4;
        while (j < texto.size() && texto.at(j).isSpace())
            ++j;
        // An opening backquote is skipped; the closing one ends the name because it is not a word
        // character. In "select * from panico" the word is at 9, so j becomes 14 and the name runs
        // to 20. A dot is kept, so a database prefix stays with the table.
        if (j < texto.size() && texto.at(j) == u'`')
            ++j;
        qsizetype fim = j;
        while (fim < texto.size() && (palavra(texto.at(fim)) || texto.at(fim) == u'.'))
            ++fim;
        return texto.mid(j, fim - j);
    }
    return {};
}

int TConsulta::indiceParametro(const QString& nome) const
{
    for (size_t i = 0; i < m_nomesParametros.size(); ++i) {
        if (m_nomesParametros[i].compare(nome, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// Unlike indiceParametro(), which returns -1, this throws on an unknown name, so callers may use
// the result as an index directly.
int TConsulta::indiceCampo(const QString& campo) const
{
    for (size_t i = 0; i < m_campos.size(); ++i) {
        if (m_campos[i].nome.compare(campo, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    throw EErroBanco(QStringLiteral("Field '%1' not found").arg(campo));
}

// The value is only stored: rows already fetched do not change until the query is closed and
// opened again. close() leaves the values in place for the next open().
void TConsulta::setParametro(const QString& nome, const QString& valor)
{
    const int i = indiceParametro(nome);
    if (i < 0)
        throw EErroBanco(QStringLiteral("Parameter '%1' not found").arg(nome));
    m_valoresParametros[static_cast<size_t>(i)] = valor;
}

void TConsulta::exigirAtiva() const
{
    if (!m_ativa)
        throw EErroBanco(
            QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(m_nome));
}

// A record still waiting to be posted is dropped, not sent. Parameter values stay.
void TConsulta::close()
{
    m_ativa = false;
    m_linhas.clear();
    m_novo.reset();
}

// Text and values are encoded through the connection passed in, which is why executar() is given a
// function and not finished SQL. The index cannot be -1 here, since m_nomesParametros came from a
// walk over the same text.
QByteArray TConsulta::montarSelect(TConexao& c) const
{
    QByteArray saida;
    percorrerSql(
        m_sql.join(u'\n'), [&](QStringView texto) { saida += c.codificar(texto.toString()); },
        [&](const QString& nome) {
            const auto& valor = m_valoresParametros[static_cast<size_t>(indiceParametro(nome))];
            // An unset parameter becomes NULL, and in SQL a comparison such as "IDT_LOJA = NULL"
            // matches no row.
            saida += valor ? c.literal(*valor) : QByteArrayLiteral("NULL");
        });
    return saida;
}

// Fills mapa so that mapa[f] is the result column for declared field f. Columns are found by name,
// so their order is free and undeclared ones are ignored; if a name occurs twice, the first column
// wins.
void TConsulta::conferirCampos(const std::vector<TColuna>& colunas, std::vector<int>& mapa) const
{
    mapa.assign(m_campos.size(), -1);
    for (size_t f = 0; f < m_campos.size(); ++f) {
        const TDefCampo& def = m_campos[f];
        for (size_t c = 0; c < colunas.size(); ++c) {
            // Declared names are ASCII: compared as bytes, without a QString per try.
            if (qstricmp(colunas[c].nome.constData(), m_nomesSql[f].constData()) == 0) {
                mapa[f] = static_cast<int>(c);
                break;
            }
        }
        if (mapa[f] < 0)
            throw EErroBanco(QStringLiteral("Field '%1' not found").arg(def.nome));
        const TColuna& col = colunas[static_cast<size_t>(mapa[f])];
        if (!aceita(def.tipo, col)) {
            throw EErroBanco(
                QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                    .arg(def.nome, nomeTipo(def.tipo), tipoDaColuna(col)));
        }
    }
}

void TConsulta::open()
{
    if (m_ativa)
        return;
    const TResultado r =
        m_conexao.executar([this](TConexao& c) { return montarSelect(c); }, clOpen, m_nome);
    std::vector<int> mapa;
    conferirCampos(r.colunas, mapa);

    // Rows are built in a local vector and the members change only at the end, so an exception on
    // the way leaves the query closed.
    std::vector<std::vector<QVariant>> linhas;
    linhas.reserve(r.linhas.size());
    for (const auto& bruta : r.linhas) {
        auto& linha = linhas.emplace_back(m_campos.size());
        for (size_t f = 0; f < m_campos.size(); ++f) {
            const auto& valor = bruta[static_cast<size_t>(mapa[f])];
            // SQL NULL stays an empty QVariant, which campoTexto() and campoInteiro() turn into ""
            // and 0.
            if (!valor)
                continue;
            switch (m_campos[f].tipo) {
            case TTipoCampo::ftInteger:
                linha[f] = valor->toInt();
                break;
            case TTipoCampo::ftDate:
                // Text that is no real date, such as MySQL's zero date, gives an invalid QDate;
                // campoTexto() then returns an empty string.
                linha[f] = QDate::fromString(QString::fromLatin1(*valor), Qt::ISODate);
                break;
            case TTipoCampo::ftTime:
                linha[f] = QTime::fromString(QString::fromLatin1(*valor), Qt::ISODate);
                break;
            case TTipoCampo::ftString:
            case TTipoCampo::ftMemo:
                linha[f] = m_conexao.decodificar(*valor);
                break;
            case TTipoCampo::ftBlob:
                linha[f] = *valor;
                break;
            }
        }
    }
    m_linhas = std::move(linhas);
    m_novo.reset();
    m_ativa = true;
}

int TConsulta::recordCount() const
{
    return m_ativa ? static_cast<int>(m_linhas.size()) : 0;
}

// There is no cursor: this is always the first row. post() adds at the end, so a posted record is
// visible here only if the select had returned nothing.
const std::vector<QVariant>& TConsulta::linhaAtual() const
{
    exigirAtiva();
    if (m_linhas.empty())
        throw EErroBanco(QStringLiteral("%1: Dataset is empty").arg(m_nome));
    return m_linhas.front();
}

QVariant TConsulta::campo(const QString& campo) const
{
    // The name is looked up first, so an unknown field is reported as such even on a closed query.
    const int i = indiceCampo(campo);
    return linhaAtual()[static_cast<size_t>(i)];
}

QString TConsulta::campoTexto(const QString& nome) const
{
    const QVariant v = campo(nome);
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate);
    if (v.typeId() == QMetaType::QTime)
        return v.toTime().toString(Qt::ISODate);
    return v.toString();
}

qint32 TConsulta::campoInteiro(const QString& nome) const
{
    const QVariant v = campo(nome);
    if (v.isNull())
        return 0;
    bool ok = false;
    // A null was handled above, so a failed conversion means real content that is not a number; it
    // throws rather than passing for 0.
    const qint32 n = v.toInt(&ok);
    if (!ok)
        throw EErroBanco(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
    return n;
}

void TConsulta::append()
{
    exigirAtiva();
    // A record left from a failed post goes first, with the values it was given.
    if (m_novo)
        post();
    m_novo.emplace();
}

// Assigning a field again replaces its value. The type is not compared with the declared one; the
// QVariant's own type decides how valorSql() writes it.
void TConsulta::atribuir(const QString& campo, QVariant valor)
{
    const int i = indiceCampo(campo);
    if (!m_novo)
        throw EErroBanco(QStringLiteral("%1: Dataset not in edit or insert mode").arg(m_nome));
    (*m_novo)[i] = std::move(valor);
}

void TConsulta::setCampo(const QString& campo, qint32 valor)
{
    atribuir(campo, valor);
}

void TConsulta::setCampo(const QString& campo, const QDate& valor)
{
    atribuir(campo, valor);
}

void TConsulta::setCampo(const QString& campo, const QTime& valor)
{
    atribuir(campo, valor);
}

void TConsulta::setCampo(const QString& campo, const QString& valor)
{
    atribuir(campo, valor);
}

QByteArray TConsulta::valorSql(TConexao& c, const QVariant& v) const
{
    // Covers an empty QVariant; the QDate and QTime cases below test isValid() as well, because a
    // QVariant holding an invalid date is not itself null.
    if (v.isNull())
        return QByteArrayLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Int:
        return QByteArray::number(v.toInt());
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (!d.isValid())
            return QByteArrayLiteral("NULL");
        char texto[24];
        std::snprintf(texto, sizeof texto, "'%04d-%02d-%02d'", d.year(), d.month(), d.day());
        return QByteArray(texto);
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        if (!t.isValid())
            return QByteArrayLiteral("NULL");
        char texto[16];
        // Padded to two digits, so 7:05:09 becomes '07:05:09'; milliseconds are dropped. Only
        // digits and colons go in, so no escaping is needed, whereas strings go through literal().
        std::snprintf(texto, sizeof texto, "'%02d:%02d:%02d'", t.hour(), t.minute(), t.second());
        return QByteArray(texto);
    }
    default:
        return c.literal(v.toString());
    }
}

QByteArray TConsulta::montarInsert(TConexao& c) const
{
    QByteArray colunas;
    QByteArray valores;
    colunas.reserve(128);
    valores.reserve(256);
    // The map is ordered by field index, so columns come out in declared order however they were
    // assigned. Fields never assigned are left out and the server applies its defaults, for
    // example INSERT INTO panico (IDT_LOJA, HORA) VALUES (7, '07:05:09').
    for (const auto& [i, valor] : *m_novo) {
        if (!colunas.isEmpty()) {
            colunas += ", ";
            valores += ", ";
        }
        colunas += m_nomesSql[static_cast<size_t>(i)];
        valores += valorSql(c, valor);
    }
    return m_insertInicio + colunas + ") VALUES (" + valores + ')';
}

void TConsulta::post()
{
    exigirAtiva();
    if (!m_novo)
        throw EErroBanco(QStringLiteral("%1: Dataset not in edit or insert mode").arg(m_nome));
    // montarInsert() only reads m_novo, so the statement can be built again if the connection has
    // to repeat it.
    const TResultado r =
        m_conexao.executar([this](TConexao& c) { return montarInsert(c); }, clExecute, m_nome);
    // Throws before m_novo is reset, so the record stays pending, just as when executar() itself
    // throws.
    if (r.afetadas != 1)
        throw EErroBanco(QStringLiteral("Update failed. Found %1 records").arg(r.afetadas));

    // The local copy holds only what was assigned. Columns filled by the server stay null here
    // until the query is closed and opened again.
    auto& linha = m_linhas.emplace_back(m_campos.size());
    for (const auto& [i, valor] : *m_novo)
        linha[static_cast<size_t>(i)] = valor;
    m_novo.reset();
}
