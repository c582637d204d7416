#pragma once

#include "UntEstadoLogin.h"
#include "UntRelogio.h"
#include "UntTela.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class TDMPrincipal;

// The only window: brand page and login page. It also holds the tray icon, its menu, the
// minimise hook and the Login state.
class TFrmPrincipal : public QWidget, public ITela {
    Q_OBJECT

public:
    explicit TFrmPrincipal(QWidget* parent = nullptr);

    void setVisible(bool visivel) override;

    // The application owns the data module; the window only uses it.
    void setDMPrincipal(TDMPrincipal* dm) { m_dm = dm; }
    // Start-up with the window state minimised: stay hidden and pop the balloon.
    void iniciar();

    TEstadoLogin& estadoLogin() { return m_estado; }
    QSystemTrayIcon::MessageIcon balaoIcone() const { return m_balaoIcone; }
    QString balaoTitulo() const { return m_balaoTitulo; }
    QString balaoTexto() const { return m_balaoTexto; }

    void mostrarMensagem(const QString& texto) override;
    void mostrarStatusLogado(bool logado) override;
    void esconderJanela() override;
    void definirBalao(TIconeBalao icone, const QString& titulo, const QString& texto) override;
    void mostrarBalao() override;

    // Handlers of the button and the tray menu; each runs its operation through the guard.
    void SpeedButton1Click();
    void PNICO1Click();
    void EfetuarLogin1Click();
    void FecharAplicativo1Click();

protected:
    void changeEvent(QEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;
    void showEvent(QShowEvent* evento) override;
    void moveEvent(QMoveEvent* evento) override;
    void timerEvent(QTimerEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void criarPaginas();
    void criarBandeja();
    void FormCreate();
    void ApplicationEvents1Minimize();
    void TrayIcon1Activated(QSystemTrayIcon::ActivationReason motivo);
    QPoint pontoCentral(const QMargins& margens) const;
    void centralizarMoldura();
    TDMPrincipal& dm();

    QTabWidget* pgcPrincipal = nullptr;
    QWidget* tbsInicio = nullptr;
    QWidget* tbsCadastro = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* edtUsuario = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* edtSenha = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QLabel* imgLogOff = nullptr;
    QLabel* imgLogIn = nullptr;

    QSystemTrayIcon* TrayIcon1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* EfetuarLogin1 = nullptr;
    QAction* PNICO1 = nullptr;
    QAction* FecharAplicativo1 = nullptr;

    TEstadoLogin m_estado;
    TDMPrincipal* m_dm = nullptr;
    TRelogioLocal m_relogio;

    QSystemTrayIcon::MessageIcon m_balaoIcone = QSystemTrayIcon::Information;
    QString m_balaoTitulo;
    QString m_balaoTexto;

    // Centred on first show; the frame is known only once the window manager framed it.
    QBasicTimer m_centrando;
    QElapsedTimer m_desdeMostrada;
    QElapsedTimer m_desdeMovida;
    QPoint m_alvoPedido;
};
