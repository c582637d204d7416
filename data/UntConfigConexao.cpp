#include "UntConfigConexao.h"

#include "UntErroBanco.h"

#include <QFile>
#include <QSettings>

#include <sys/stat.h>
#include <unistd.h>

namespace TConfigConexao {

namespace {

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
    const QByteArray local = QFile::encodeName(caminho);
    struct stat st{};
    if (::stat(local.constData(), &st) != 0) {
        throw EErroBanco(
            QStringLiteral("O arquivo de senha %1 (ArquivoSenha) não existe.").arg(caminho));
    }
    // Like .pgpass: a password file that others can read is refused.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 || st.st_uid != ::geteuid()) {
        throw EErroBanco(QStringLiteral("O arquivo de senha %1 não é só do seu dono: ele deve "
                                        "pertencer a este usuário e ter permissões 600 "
                                        "(chmod 600 %1).")
                             .arg(caminho));
    }
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) {
        throw EErroBanco(
            QStringLiteral("O arquivo de senha %1 não pode ser lido: %2.").arg(caminho, f.errorString()));
    }
    QByteArray linha = f.readLine();
    while (linha.endsWith('\n') || linha.endsWith('\r'))
        linha.chop(1);
    return QString::fromUtf8(linha);
}

TParametrosConexao ler(QSettings& s)
{
    TParametrosConexao p;
    s.beginGroup(QStringLiteral("Conexao"));
    const auto texto = [&s](const char* chave) {
        return s.value(QLatin1String(chave)).toString();
    };
    if (s.contains(QStringLiteral("Senha"))) {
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
    if (arquivoSenha.isEmpty())
        ausente(s, QStringLiteral("ArquivoSenha"));
    p.senha = lerArquivoSenha(arquivoSenha);
    return p;
}

TParametrosConexao ler()
{
    QSettings s(organizacao(), aplicacao());
    return ler(s);
}

bool configurada()
{
    QSettings s(organizacao(), aplicacao());
    return !s.value(QStringLiteral("Conexao/Servidor")).toString().trimmed().isEmpty();
}

} // namespace TConfigConexao
