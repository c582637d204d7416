/*
 * Runs the supervisor login and the panic alarm against the data module, with state, screen and
 * clock passed in. A login that finds a row fills TEstadoLogin; the alarm refuses to run unless
 * that state says logged in, then stores a row with the ids from it.
 */
#include "UntOperacoes.h"

#include "UntDMPrincipal.h"

void efetuarLogin(TDMPrincipal& dm, TEstadoLogin& estado, ITela& tela, const QString& usuario,
                  const QString& senha)
{
    TConsulta& q = dm.unqSupervisor_Loja;
    // The query may still be open from an earlier login, so it is closed before its parameters
    // change.
    q.close();
    q.setParametro(QStringLiteral("USERNOME"), usuario);
    q.setParametro(QStringLiteral("USERSENHA"), senha);
    q.open();

    if (q.recordCount() <= 0) {
        tela.mostrarMensagem(QStringLiteral("Usuário não Localizado !"));
        tela.mostrarStatusLogado(false);
        // Name and ids of an earlier login stay in place; logado alone says they no longer count.
        estado.logado = QStringLiteral("NÃO");
        return;
    }

    // Read every column before touching the state, so a failure leaves it as it was.
    const QString nome = q.campoTexto(QStringLiteral("NOME"));
    const QString usernome = q.campoTexto(QStringLiteral("USERNOME"));
    const qint32 cliente = q.campoInteiro(QStringLiteral("IDT_CLIENTE"));
    const qint32 loja = q.campoInteiro(QStringLiteral("IDT_LOJA"));
    const qint32 supervisor = q.campoInteiro(QStringLiteral("IDT_SUPERVISOR_LOJA"));
    estado.nome = nome;
    estado.usernome = usernome;
    estado.idt_cliente = cliente;
    estado.idt_loja = loja;
    estado.idt_supervisor_loja = supervisor;
    tela.mostrarStatusLogado(true);
    estado.logado = QStringLiteral("SIM");
    tela.esconderJanela();
}

void acionarPanico(TDMPrincipal& dm, const TEstadoLogin& estado, ITela& tela,
                   const IRelogio& relogio)
{
    if (!estado.estaLogado()) {
        tela.mostrarMensagem(QStringLiteral("Você não está logado ao MIRAVO"));
        return;
    }

    TConsulta& q = dm.unqPanico;
    q.open();
    q.append();
    // Both ids are 0 until a login sets them, which is why the guard above comes first.
    q.setCampo(QStringLiteral("IDT_CLIENTE"), estado.idt_cliente);
    q.setCampo(QStringLiteral("IDT_LOJA"), estado.idt_loja);
    q.setCampo(QStringLiteral("DATA"), relogio.dataAtual());
    q.setCampo(QStringLiteral("HORA"), relogio.horaAtual());
    q.setCampo(QStringLiteral("STATUS"), QStringLiteral("Situação de Pânico"));
    q.setCampo(QStringLiteral("MENSAGEM"),
               QStringLiteral("Panico acionado pelo aplicativo Windows"));
    q.post();

    tela.definirBalao(TIconeBalao::bfInfo, QStringLiteral("MIRAVO"),
                      QStringLiteral("OK, Mensagem Enviada"));
    tela.mostrarBalao();
}
