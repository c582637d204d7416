#include "UntFrmPrincipal.h"

#include "UntAplicacao.h"
#include "UntCaixaMensagem.h"
#include "UntDMPrincipal.h"
#include "UntOperacoes.h"
#include "UntRelatorioErro.h"

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QTabBar>
#include <QTabWidget>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QWindow>
#include <limits>
#include <stdexcept>

namespace {

constexpr int larguraCliente = 380;
constexpr int alturaCliente = 551;

QFont fonteTahoma(int pixels, bool negrito)
{
    // Where Tahoma is missing, the platform picks its nearest sans-serif.
    QFont fonte(QStringLiteral("Tahoma"));
    fonte.setStyleHint(QFont::SansSerif);
    fonte.setPixelSize(pixels);
    fonte.setBold(negrito);
    return fonte;
}

QLabel* criarFigura(QWidget* pai, const QString& nome, const QString& recurso)
{
    auto* figura = new QLabel(pai);
    figura->setObjectName(nome);
    figura->setPixmap(QPixmap(recurso));
    figura->setScaledContents(true); // stretched, aspect not kept
    return figura;
}

// The glyph's background is the colour of its bottom-left pixel, drawn transparent.
QPixmap glifoTransparente(const QString& recurso)
{
    QPixmap glifo(recurso);
    const QColor fundo = glifo.toImage().pixelColor(0, glifo.height() - 1);
    glifo.setMask(glifo.createMaskFromColor(fundo, Qt::MaskInColor));
    return glifo;
}

QSystemTrayIcon::MessageIcon iconeBandeja(TIconeBalao icone)
{
    switch (icone) {
    case TIconeBalao::bfNone:
        return QSystemTrayIcon::NoIcon;
    case TIconeBalao::bfInfo:
        return QSystemTrayIcon::Information;
    case TIconeBalao::bfWarning:
        return QSystemTrayIcon::Warning;
    case TIconeBalao::bfError:
        return QSystemTrayIcon::Critical;
    }
    return QSystemTrayIcon::NoIcon;
}

} // namespace

// A caption and no buttons. A window manager that draws its own buttons anyway (openbox)
// still minimises it; asking for a minimise button would also bring the window menu.
TFrmPrincipal::TFrmPrincipal(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FrmPrincipal"));
    // The tray icon first: it is what a shop's PC shows at log-in.
    criarBandeja();
    setWindowTitle(QStringLiteral("DUNOVA - MIRAVO - Modulo Lojista"));
    setWindowIcon(iconeAplicacao());
    setFont(fonteTahoma(11, false));
    QPalette paleta = palette();
    paleta.setColor(QPalette::Window, paleta.color(QPalette::Button));
    setPalette(paleta);
    setAutoFillBackground(true);
    setFixedSize(larguraCliente, alturaCliente);
    // The pages come with the first show: a supervisor may never open the window.

    // The end of the desktop session ends the program, with no objection.
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [](QSessionManager&) { QCoreApplication::exit(0); });

    FormCreate();
}

void TFrmPrincipal::criarPaginas()
{
    if (pgcPrincipal)
        return;
    pgcPrincipal = new QTabWidget(this);
    pgcPrincipal->setObjectName(QStringLiteral("pgcPrincipal"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pgcPrincipal);
    // The tab strip takes the focus like any other control.
    pgcPrincipal->findChild<QTabBar*>()->setFocusPolicy(Qt::StrongFocus);

    tbsInicio = new QWidget;
    tbsInicio->setObjectName(QStringLiteral("tbsInicio"));
    Image1 =
        criarFigura(tbsInicio, QStringLiteral("Image1"), QStringLiteral(":/imagens/dunova.jpg"));
    auto* layoutInicio = new QVBoxLayout(tbsInicio);
    layoutInicio->setContentsMargins(0, 0, 0, 0);
    layoutInicio->addWidget(Image1);
    pgcPrincipal->addTab(tbsInicio, QStringLiteral("DUNOVA"));

    tbsCadastro = new QWidget;
    tbsCadastro->setObjectName(QStringLiteral("tbsCadastro"));
    tbsCadastro->setAutoFillBackground(true); // button face, like the window
    pgcPrincipal->addTab(tbsCadastro, QStringLiteral("Dados Para Acesso"));

    const QFont fonte = fonteTahoma(21, true);
    Label1 = new QLabel(QStringLiteral("Nome de Usuário"), tbsCadastro);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(fonte);
    Label1->move(3, 24);
    Label1->adjustSize();

    edtUsuario = new QLineEdit(tbsCadastro);
    edtUsuario->setObjectName(QStringLiteral("edtUsuario"));
    edtUsuario->setFont(fonte);
    edtUsuario->setGeometry(3, 55, 356, 33);
    // Taken whole, however long: a line edit keeps only 32,767 characters unless told.
    edtUsuario->setMaxLength(std::numeric_limits<int>::max());

    Label2 = new QLabel(QStringLiteral("Senha"), tbsCadastro);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(fonte);
    Label2->move(3, 104);
    Label2->adjustSize();

    edtSenha = new QLineEdit(tbsCadastro);
    edtSenha->setObjectName(QStringLiteral("edtSenha"));
    edtSenha->setFont(fonte);
    edtSenha->setGeometry(3, 135, 356, 33);
    edtSenha->setMaxLength(std::numeric_limits<int>::max());
    edtSenha->setEchoMode(QLineEdit::Password);
    edtSenha->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"

    SpeedButton1 = new QPushButton(QStringLiteral("Efetuar Login"), tbsCadastro);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setFont(fonte);
    SpeedButton1->setGeometry(3, 174, 356, 67);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton1->setAutoDefault(false);
    SpeedButton1->setIcon(glifoTransparente(QStringLiteral(":/imagens/cadeado.bmp")));
    SpeedButton1->setIconSize(QSize(48, 48));
    connect(SpeedButton1, &QPushButton::clicked, this, &TFrmPrincipal::SpeedButton1Click);

    imgLogOff = criarFigura(tbsCadastro, QStringLiteral("imgLogOff"),
                            QStringLiteral(":/imagens/logoff.png"));
    imgLogOff->setGeometry(48, 263, 257, 247);
    imgLogIn =
        criarFigura(tbsCadastro, QStringLiteral("imgLogIn"), QStringLiteral(":/imagens/login.png"));
    imgLogIn->setGeometry(48, 263, 257, 247);
    imgLogIn->hide();

    setTabOrder(pgcPrincipal, edtUsuario);
    setTabOrder(edtUsuario, edtSenha);
    pgcPrincipal->setCurrentWidget(tbsCadastro);
    // No control is named to take the focus first: it starts on the tab strip.
    pgcPrincipal->setFocus();
}

void TFrmPrincipal::criarBandeja()
{
    m_balaoTexto = QStringLiteral("MIRAVO - Em Execução");
    TrayIcon1 = new QSystemTrayIcon(iconeBandeja(), this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setToolTip(tituloAplicacao().left(127));
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, &TFrmPrincipal::TrayIcon1Activated);
    // Qt's X11 tray reports no middle double-click; it is caught on its way to the icon.
    qApp->installEventFilter(this);
    TrayIcon1->show();

    // The menu after the icon: the first widget pays for the style's set-up.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    EfetuarLogin1 = PopupMenu1->addAction(QStringLiteral("&Efetuar Login"));
    EfetuarLogin1->setObjectName(QStringLiteral("EfetuarLogin1"));
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N1"));
    PNICO1 = PopupMenu1->addAction(QStringLiteral("&PÂNICO"));
    PNICO1->setObjectName(QStringLiteral("PNICO1"));
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N2"));
    FecharAplicativo1 = PopupMenu1->addAction(QStringLiteral("&Fechar Aplicativo"));
    FecharAplicativo1->setObjectName(QStringLiteral("FecharAplicativo1"));
    connect(EfetuarLogin1, &QAction::triggered, this, &TFrmPrincipal::EfetuarLogin1Click);
    connect(PNICO1, &QAction::triggered, this, &TFrmPrincipal::PNICO1Click);
    connect(FecharAplicativo1, &QAction::triggered, this, &TFrmPrincipal::FecharAplicativo1Click);
    TrayIcon1->setContextMenu(PopupMenu1); // the right button opens it at the mouse
}

void TFrmPrincipal::FormCreate()
{
    setWindowState(Qt::WindowMinimized);
}

void TFrmPrincipal::iniciar()
{
    if (windowState() & Qt::WindowMinimized)
        ApplicationEvents1Minimize();
}

void TFrmPrincipal::ApplicationEvents1Minimize()
{
    // Hidden, the window leaves the taskbar; only the tray icon stays.
    hide();
    // The native window goes too: on X11 one that was minimised would be mapped again,
    // unseen and iconic, as soon as its state turns normal. It is made anew when shown.
    destroy(true, false);
    mostrarBalao();
}

void TFrmPrincipal::TrayIcon1Activated(QSystemTrayIcon::ActivationReason motivo)
{
    if (motivo == QSystemTrayIcon::DoubleClick)
        PNICO1Click();
}

bool TFrmPrincipal::eventFilter(QObject* objeto, QEvent* evento)
{
    // Exposed once mapped, after the window manager has framed it.
    if (evento->type() == QEvent::Expose && objeto == windowHandle())
        centralizarMoldura();
    if (evento->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(evento)->button() == Qt::MiddleButton &&
        objeto->objectName() == QLatin1String("QSystemTrayIconSys")) {
        PNICO1Click();
        return true;
    }
    return QWidget::eventFilter(objeto, evento);
}

TDMPrincipal& TFrmPrincipal::dm()
{
    if (!m_dm)
        throw std::logic_error("The data module was not created");
    return *m_dm;
}

void TFrmPrincipal::SpeedButton1Click()
{
    executarProtegido(this, [this] {
        efetuarLogin(dm(), m_estado, *this, edtUsuario->text(), edtSenha->text());
    });
}

void TFrmPrincipal::PNICO1Click()
{
    executarProtegido(this, [this] { acionarPanico(dm(), m_estado, *this, m_relogio); });
}

void TFrmPrincipal::EfetuarLogin1Click()
{
    executarProtegido(this, [this] {
        setWindowState(Qt::WindowNoState);
        show();
        raise();
        activateWindow();
    });
}

void TFrmPrincipal::FecharAplicativo1Click()
{
    // At once: no question, nothing saved or sent.
    QCoreApplication::exit(0);
}

void TFrmPrincipal::changeEvent(QEvent* evento)
{
    QWidget::changeEvent(evento);
    if (evento->type() == QEvent::ActivationChange)
        centralizarMoldura();
    // Minimised by the user: first down to the taskbar, then out of it into the tray.
    if (evento->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) &&
        isVisible()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (windowState() & Qt::WindowMinimized)
                    ApplicationEvents1Minimize();
            },
            Qt::QueuedConnection);
    }
}

void TFrmPrincipal::closeEvent(QCloseEvent* evento)
{
    evento->accept();
    QCoreApplication::exit(0);
}

void TFrmPrincipal::setVisible(bool visivel)
{
    // Before Qt shows the children, so the pages are shown with the window.
    if (visivel)
        criarPaginas();
    QWidget::setVisible(visivel);
}

void TFrmPrincipal::showEvent(QShowEvent* evento)
{
    if (!m_desdeMostrada.isValid()) {
        move(pontoCentral(windowHandle() ? windowHandle()->frameMargins() : QMargins()));
        m_desdeMostrada.start();
        m_desdeMovida.invalidate();
        m_centrando.start(50, this);
    }
    QWidget::showEvent(evento);
}

void TFrmPrincipal::moveEvent(QMoveEvent* evento)
{
    QWidget::moveEvent(evento);
    centralizarMoldura();
}

void TFrmPrincipal::timerEvent(QTimerEvent* evento)
{
    if (evento->timerId() == m_centrando.timerId())
        centralizarMoldura();
    else
        QWidget::timerEvent(evento);
}

void TFrmPrincipal::centralizarMoldura()
{
    // Before the first map the frame is unknown. Once the window manager has framed the
    // window, the frame goes to the middle. Events arrive in any order and a move is
    // answered later, so the real place is checked again on a short timer until it is in the
    // middle; after a few seconds a manager that insists is left alone.
    constexpr qint64 kPrazo = 3000;
    constexpr qint64 kResposta = 250; // ms to wait for the answer to a move of ours
    if (!m_centrando.isActive() || !windowHandle())
        return;
    if (m_desdeMostrada.hasExpired(kPrazo)) {
        m_centrando.stop();
        return;
    }
    const QMargins margens = windowHandle()->frameMargins();
    if (margens.isNull())
        return;
    const QPoint alvo = pontoCentral(margens);
    // In the middle once: from then on a move is the user's.
    if (windowHandle()->framePosition() == alvo) {
        m_centrando.stop();
        return;
    }
    if (m_desdeMovida.isValid() && !m_desdeMovida.hasExpired(kResposta) && alvo == m_alvoPedido)
        return;
    m_alvoPedido = alvo;
    m_desdeMovida.start();
    move(alvo);
}

QPoint TFrmPrincipal::pontoCentral(const QMargins& margens) const
{
    const QScreen* tela = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect area = tela->availableGeometry();
    const QSize moldura = size().grownBy(margens);
    // On a work area too small for it, the title bar stays in reach.
    return {qMax(area.x(), area.x() + (area.width() - moldura.width()) / 2),
            qMax(area.y(), area.y() + (area.height() - moldura.height()) / 2)};
}

void TFrmPrincipal::mostrarMensagem(const QString& texto)
{
    mostrarCaixaMensagem(this, texto);
}

void TFrmPrincipal::mostrarStatusLogado(bool logado)
{
    criarPaginas();
    imgLogIn->setVisible(logado);
    imgLogOff->setVisible(!logado);
}

void TFrmPrincipal::esconderJanela()
{
    hide();
}

void TFrmPrincipal::definirBalao(TIconeBalao icone, const QString& titulo, const QString& texto)
{
    m_balaoIcone = iconeBandeja(icone);
    m_balaoTitulo = titulo.left(63);
    m_balaoTexto = texto.left(255);
}

void TFrmPrincipal::mostrarBalao()
{
    TrayIcon1->showMessage(m_balaoTitulo, m_balaoTexto, m_balaoIcone, 1000);
    // The balloon window carries its text as its name, for the desktop and our tests.
    const QString nome = m_balaoTitulo.isEmpty()
                             ? m_balaoTexto
                             : m_balaoTitulo + QStringLiteral(": ") + m_balaoTexto;
    for (QWidget* janela : QApplication::topLevelWidgets()) {
        if (janela->inherits("QBalloonTip") && janela->isVisible())
            janela->setWindowTitle(nome);
    }
}
