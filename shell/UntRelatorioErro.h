#pragma once

#include <QString>
#include <functional>

class QWidget;

// The error's text as the report shows it: a full stop is added when the last character's
// code is above that of ".".
QString textoRelatorioErro(const QString& texto);

// The default error report: the text, a stop icon and one OK. The program goes on.
void mostrarRelatorioErro(QWidget* dono, const QString& texto);

// Runs one handler's operation and hands any exception to the error report, so that none
// crosses Qt's event dispatch.
void executarProtegido(QWidget* dono, const std::function<void()>& operacao);
