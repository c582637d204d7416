/*
 * Loads, checks and saves the database connection settings, and gets the password from an
 * owner-only file or the keyring. ler() is the strict path: it reads the [Conexao] group,
 * validates it, then fetches the password, throwing EErroBanco at the first problem. lerValores()
 * reads the same keys leniently, and gravar() writes them back in the spelling ler() accepts, so
 * key names and TLS words must stay in step across the three. Each call opens and closes the group
 * itself, so the QSettings must arrive with no group open.
 */
#include "UntConfigConexao.h"

#include "UntChaveiro.h"
#include "UntErroBanco.h"

#include <QFile>
#include <QSettings>
#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace TConfigConexao {

namespace {

// Names the places a setting could have come from, for error texts. A QSettings opened on a plain
// file path has no organization, and one already at system scope would give the same name twice,
// so both cases name a single file.
QString arquivos(const QSettings& s)
{
    QSettings sistema(s.format(), QSettings::SystemScope, s.organizationName(),
                      s.applicationName());
    if (sistema.fileName() == s.fileName() || s.organizationName().isEmpty())
        return s.fileName();
    return QStringLiteral("%1 nem em %2").arg(s.fileName(), sistema.fileName());
}

[[noreturn]] void ausente(const QSettings& s, const QString& chave)
{
    throw EErroBanco(QStringLiteral("Configuração de conexão incompleta: falta %1 na seção "
                                    "[Conexao] em %2.")
                         .arg(chave, arquivos(s)));
}

// Platform seam: the owner-only rule of the password file.
#ifndef _WIN32
bool soDoDono(const QString& caminho)
{
    struct stat st {};
    const QByteArray local = QFile::encodeName(caminho);
    // Mode 0600 leaves no group or other bit and passes; 0640 leaves 0040 and fails. A failed stat
    // counts as not owner-only. stat follows links, so the owner and mode judged are those of the
    // target.
    return ::stat(local.constData(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0 &&
           st.st_uid == ::geteuid();
}

// Created owner-only from the start, never through a link someone else put there.
void criarSoDoDono(const QString& caminho, const QByteArray& conteudo)
{
    const QByteArray local = QFile::encodeName(caminho);
    // The mode given here applies only when the file is created. An existing file is emptied by
    // O_TRUNC and then tightened by the fchmod below, before any byte of the password is written.
    const int fd = ::open(local.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        throw EErroBanco(QStringLiteral("Não foi possível criar o arquivo de senha %1: %2.")
                             .arg(caminho, QString::fromLocal8Bit(std::strerror(errno))));
    }
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    qsizetype escrito = 0;
    // write may take fewer bytes than asked: of 10 bytes, if the first call takes 4, the next asks
    // for the other 6. An interrupted call is repeated; any other failure ends the loop with ok
    // false.
    while (ok && escrito < conteudo.size()) {
        const ssize_t n = ::write(fd, conteudo.constData() + escrito,
                                  static_cast<size_t>(conteudo.size() - escrito));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        escrito += n > 0 ? n : 0;
    }
    // fsync and close stand to the left of "&& ok" so that they run even after a failed write;
    // otherwise the descriptor would stay open. errno is saved in between because close may change
    // it.
    ok = ::fsync(fd) == 0 && ok;
    const int erro = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        throw EErroBanco(QStringLiteral("Não foi possível gravar o arquivo de senha %1: %2.")
                             .arg(caminho, QString::fromLocal8Bit(std::strerror(erro))));
    }
}
#else
// The profile folder is the user's own; Qt gives the file owner-only rights.
bool soDoDono(const QString&)
{
    return true;
}

void criarSoDoDono(const QString& caminho, const QByteArray& conteudo)
{
    QFile f(caminho);
    // The order matters: || stops at the first failure, so the password is written only once the
    // rights have been set.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        f.write(conteudo) != conteudo.size()) {
        throw EErroBanco(QStringLiteral("Não foi possível gravar o arquivo de senha %1: %2.")
                             .arg(caminho, f.errorString()));
    }
}
#endif

} // namespace

QString organizacao()
{
    return QStringLiteral("DUNOVA");
}

QString aplicacao()
{
    return QStringLiteral("MIRAVO_LOJAS_PC");
}

QString lerArquivoSenha(const QString& caminho)
{
    // Tested first because soDoDono() also fails when stat finds no file, and the user would then
    // be told about permissions instead.
    if (!QFile::exists(caminho)) {
        throw EErroBanco(
            QStringLiteral("O arquivo de senha %1 (ArquivoSenha) não existe.").arg(caminho));
    }
    // Like .pgpass: a password file that others can read is refused.
    if (!soDoDono(caminho)) {
        throw EErroBanco(QStringLiteral("O arquivo de senha %1 não é só do seu dono: ele deve "
                                        "pertencer a este usuário e ter permissões 600 "
                                        "(chmod 600 %1).")
                             .arg(caminho));
    }
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) {
        throw EErroBanco(QStringLiteral("O arquivo de senha %1 não pode ser lido: %2.")
                             .arg(caminho, f.errorString()));
    }
    QByteArray linha = f.readLine();
    // Only line ends are cut, so spaces around the password count as part of it: "abc \r\n" gives
    // "abc ". Later lines are ignored, and an empty file gives an empty password.
    while (linha.endsWith('\n') || linha.endsWith('\r'))
        linha.chop(1);
    return QString::fromUtf8(linha);
}

// The settings are all checked before a password is sought, since the keyring lookup needs the
// final user, server and port.
TParametrosConexao ler(QSettings& s)
{
    TParametrosConexao p;
    s.beginGroup(QStringLiteral("Conexao"));
    const auto texto = [&s](const char* chave) { return s.value(QLatin1String(chave)).toString(); };
    if (s.contains(QStringLiteral("Senha"))) {
        // Closed before the throw so that the caller's QSettings is not left inside the group.
        s.endGroup();
        throw EErroBanco(QStringLiteral("A chave Senha em [Conexao] de %1 não é aceita: a senha "
                                        "não pode ficar no arquivo de configuração. Apague-a, "
                                        "grave a senha num arquivo legível só pelo dono "
                                        "(chmod 600) e indique-o em ArquivoSenha.")
                             .arg(arquivos(s)));
    }
    p.servidor = texto("Servidor").trimmed();
    p.bancoDeDados = texto("BancoDeDados").trimmed();
    p.usuario = texto("Usuario");
    const QString porta = texto("Porta").trimmed();
    const QString arquivoSenha = texto("ArquivoSenha");
    const QString tls = texto("TLS").trimmed().toLower();
    p.certificadoCA = texto("CertificadoCA");
    s.endGroup();

    if (p.servidor.isEmpty())
        ausente(s, QStringLiteral("Servidor"));
    if (p.bancoDeDados.isEmpty())
        ausente(s, QStringLiteral("BancoDeDados"));
    if (p.usuario.isEmpty())
        ausente(s, QStringLiteral("Usuario"));
    // An empty Porta keeps the default of TParametrosConexao. Both tests are needed: "33x6" does
    // not convert, while "70000" converts but is out of range.
    if (!porta.isEmpty()) {
        bool ok = false;
        p.porta = porta.toInt(&ok);
        if (!ok || p.porta < 1 || p.porta > 65535) {
            throw EErroBanco(QStringLiteral("Porta inválida em [Conexao] de %1: \"%2\".")
                                 .arg(s.fileName(), porta));
        }
    }
    if (tls.isEmpty() || tls == QLatin1String("preferido"))
        p.tls = TModoTLS::preferido;
    else if (tls == QLatin1String("desligado"))
        p.tls = TModoTLS::desligado;
    else if (tls == QLatin1String("exigido"))
        p.tls = TModoTLS::exigido;
    else
        throw EErroBanco(QStringLiteral("TLS inválido em [Conexao] de %1: \"%2\" (use desligado, "
                                        "preferido ou exigido).")
                             .arg(s.fileName(), tls));
    if (p.tls == TModoTLS::exigido && p.certificadoCA.isEmpty())
        ausente(s, QStringLiteral("CertificadoCA (exigido com TLS=exigido)"));
    // A named file wins outright: if it cannot be used, its error reaches the caller and the
    // keyring is not tried.
    if (!arquivoSenha.isEmpty()) {
        p.senha = lerArquivoSenha(arquivoSenha);
        return p;
    }
    const TChaveiro::TLeitura chaveiro =
        TChaveiro::lerSenha(TChaveiro::chave(p.usuario, p.servidor, p.porta));
    if (!chaveiro.senha) {
        throw EErroBanco(QStringLiteral("Configuração de conexão incompleta: falta ArquivoSenha na "
                                        "seção [Conexao] em %1, e %2. Use MIRAVO_LOJAS_PC "
                                        "--conexao para guardar a senha.")
                             .arg(arquivos(s), chaveiro.motivo));
    }
    p.senha = *chaveiro.senha;
    return p;
}

TParametrosConexao ler()
{
    QSettings s(organizacao(), aplicacao());
    return ler(s);
}

TParametrosConexao lerValores(QSettings& s, QString* arquivoSenha)
{
    TParametrosConexao p;
    s.beginGroup(QStringLiteral("Conexao"));
    p.servidor = s.value(QStringLiteral("Servidor")).toString().trimmed();
    // Text that is not a number makes toInt() give 0, which the range test turns into 3306, the
    // same result as a missing key.
    p.porta = s.value(QStringLiteral("Porta"), 3306).toInt();
    if (p.porta < 1 || p.porta > 65535)
        p.porta = 3306;
    p.bancoDeDados = s.value(QStringLiteral("BancoDeDados")).toString().trimmed();
    p.usuario = s.value(QStringLiteral("Usuario")).toString();
    const QString tls = s.value(QStringLiteral("TLS")).toString().trimmed().toLower();
    // An unknown word falls back to preferido here, where ler() would throw.
    p.tls = tls == QLatin1String("desligado") ? TModoTLS::desligado
            : tls == QLatin1String("exigido") ? TModoTLS::exigido
                                              : TModoTLS::preferido;
    p.certificadoCA = s.value(QStringLiteral("CertificadoCA")).toString();
    if (arquivoSenha)
        *arquivoSenha = s.value(QStringLiteral("ArquivoSenha")).toString();
    s.endGroup();
    return p;
}

QString nomeTLS(TModoTLS modo)
{
    switch (modo) {
    case TModoTLS::desligado:
        return QStringLiteral("desligado");
    case TModoTLS::preferido:
        return QStringLiteral("preferido");
    case TModoTLS::exigido:
        return QStringLiteral("exigido");
    }
    return {};
}

void gravar(QSettings& destino, const TParametrosConexao& p, const QString& arquivoSenha)
{
    const std::pair<const char*, QString> valores[] = {
        {"Servidor", p.servidor.trimmed()},
        {"Porta", QString::number(p.porta)},
        {"BancoDeDados", p.bancoDeDados.trimmed()},
        {"Usuario", p.usuario},
        {"TLS", nomeTLS(p.tls)},
        {"CertificadoCA", p.certificadoCA},
        {"ArquivoSenha", arquivoSenha},
    };
    // The user's file keeps only what differs from the system-wide one, so that IT's later
    // changes there still reach this user.
    std::optional<QSettings> sistema;
    if (destino.scope() == QSettings::UserScope)
        sistema.emplace(destino.format(), QSettings::SystemScope, destino.organizationName(),
                        destino.applicationName());
    destino.beginGroup(QStringLiteral("Conexao"));
    // ler() refuses the whole section while this key exists, so saving clears it from the file
    // being written.
    destino.remove(QStringLiteral("Senha"));
    for (const auto& [chave, valor] : valores) {
        const QString nome = QLatin1String(chave);
        const QString doSistema =
            sistema ? sistema->value(QStringLiteral("Conexao/") + nome).toString() : QString();
        // An empty value is removed only if the system-wide one is empty too. If the system names
        // an ArquivoSenha and the user wants the keyring, the empty string must be stored, or the
        // system's file would show through again.
        if (sistema && valor == doSistema)
            destino.remove(nome);
        else if (valor.isEmpty() && doSistema.isEmpty())
            destino.remove(nome);
        else
            destino.setValue(nome, valor);
    }
    destino.endGroup();
    // QSettings delays its writes, so a failure shows in status() only after sync().
    destino.sync();
    if (destino.status() != QSettings::NoError)
        throw EErroBanco(QStringLiteral("Não foi possível gravar %1.").arg(destino.fileName()));
}

void gravarArquivoSenha(const QString& caminho, const QString& senha)
{
    // The line end matches lerArquivoSenha(), which reads one line and strips it.
    criarSoDoDono(caminho, senha.toUtf8() + '\n');
}

// Runs the full ler(), password lookup included, and discards the result. Exceptions other than
// EErroBanco pass through.
std::optional<QString> problema()
{
    try {
        ler();
    } catch (const EErroBanco& e) {
        return e.texto();
    }
    return std::nullopt;
}

// Looks at the server name alone, so true does not promise that ler() will succeed.
bool configurada()
{
    QSettings s(organizacao(), aplicacao());
    return !s.value(QStringLiteral("Conexao/Servidor")).toString().trimmed().isEmpty();
}

} // namespace TConfigConexao
