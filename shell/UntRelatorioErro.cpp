/*
 * Runs an operation, turns whatever it throws into text and shows that text in an error box; an
 * operation that returns normally shows nothing.
 */
#include "UntRelatorioErro.h"

#include "UntCaixaMensagem.h"
#include "UntErroBanco.h"

#include <exception>

QString textoRelatorioErro(const QString& texto)
{
    // Codes are compared, not punctuation: "falhou" gains a stop, while "falhou!" stays as it is,
    // since "!" (33) is below "." (46).
    if (!texto.isEmpty() && texto.back() > u'.')
        return texto + u'.';
    return texto;
}

void mostrarRelatorioErro(QWidget* dono, const QString& texto)
{
    TCaixaMensagem caixa(dono, QMessageBox::Critical, textoRelatorioErro(texto));
    caixa.setObjectName(QStringLiteral("caixaErro"));
    caixa.esperar();
}

void executarProtegido(QWidget* dono, const std::function<void()>& operacao)
{
    QString texto;
    try {
        operacao();
        return;
    } catch (const EErroBanco& erro) {
        texto = erro.texto();
    } catch (const std::exception& erro) {
        texto = QString::fromUtf8(erro.what());
    } catch (...) {
        texto = QStringLiteral("Erro desconhecido");
    }
    // Shown outside the handler, so the box's own events cannot meet a live exception.
    mostrarRelatorioErro(dono, texto);
}
