/*
 * Checks the main window from outside: its controls, texts, places and states when built, on first
 * show, after hiding and after tray actions. init() gives each test, and each data row, a new
 * window and data module. Tests that need the pages call abrir() first, because the tab widget
 * does not exist until the window is shown. Message boxes are recorded by a TRespondedor in
 * vistas, so it has to exist before the action that may open one. Widgets are looked up by object
 * name, which makes those names something the window must keep.
 */
#include "UntDMPrincipal.h"
#include "UntFrmPrincipal.h"
#include "UntRespondedor.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <memory>

// The main window, found by its controls' names as a user would see it.
class TstFrmPrincipal : public QObject {
    Q_OBJECT

    std::unique_ptr<TFrmPrincipal> janela;
    std::unique_ptr<TDMPrincipal> dm;

    // Ends the program on an unknown name, so callers can use the result unchecked. QVERIFY cannot
    // serve here: it returns without a value, and this function has to return one.
    template <typename T> T* filho(const char* nome)
    {
        T* controle = janela->findChild<T*>(QString::fromLatin1(nome));
        if (!controle)
            qFatal("no control %s", nome);
        return controle;
    }
    // The tab strip is found by its type, as a child of the tab widget.
    QTabBar* abas() { return filho<QTabWidget>("pgcPrincipal")->findChild<QTabBar*>(); }

    // Calls the handler of the login menu item and waits until the window is active, which the
    // focus and key tests depend on. A failed wait marks the test as failed but returns only from
    // this helper.
    void abrir()
    {
        janela->EfetuarLogin1Click();
        QVERIFY(QTest::qWaitForWindowActive(janela.get()));
    }

private Q_SLOTS:
    void init()
    {
        janela = std::make_unique<TFrmPrincipal>();
        dm = std::make_unique<TDMPrincipal>(); // connects nothing
        janela->setDMPrincipal(dm.get());
    }
    void cleanup()
    {
        // The window was given a plain pointer to the data module, so it is destroyed first.
        // Leaving this to the members' destructors would reverse the order, as dm is declared
        // last.
        janela.reset();
        dm.reset();
    }

    void janelaAoCriar()
    {
        // Built hidden and minimised; start-up keeps it hidden.
        QVERIFY(!janela->isVisible());
        QVERIFY(janela->windowState() & Qt::WindowMinimized);
        janela->iniciar();
        QVERIFY(!janela->isVisible());

        QCOMPARE(janela->objectName(), QStringLiteral("FrmPrincipal"));
        QCOMPARE(janela->windowTitle(), QStringLiteral("DUNOVA - MIRAVO - Modulo Lojista"));
        QCOMPARE(janela->minimumSize(), QSize(380, 551));
        // Equal minimum and maximum sizes make the window impossible to resize.
        QCOMPARE(janela->maximumSize(), QSize(380, 551));
        const Qt::WindowFlags flags = janela->windowFlags();
        QVERIFY(flags & Qt::WindowTitleHint);
        // This flag turns off the default title bar buttons, so that only those asked for
        // explicitly appear.
        QVERIFY(flags & Qt::CustomizeWindowHint);
        QVERIFY(!(flags & Qt::WindowCloseButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(flags & Qt::WindowSystemMenuHint));
        QCOMPARE(janela->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(janela->font().pixelSize(), 11);
        QVERIFY(!janela->font().bold());
        QCOMPARE(janela->palette().color(QPalette::Window),
                 janela->palette().color(QPalette::Button));
        QVERIFY(!janela->windowIcon().isNull());

        const TEstadoLogin& estado = janela->estadoLogin();
        // logado is text, not a flag: empty before any login, "SIM" after a successful one, and
        // "NÃO" in the failed state that panicoComLoginFalhoRecusa sets up.
        QVERIFY(estado.logado.isEmpty());
        QCOMPARE(estado.idt_cliente, 0);
        QCOMPARE(estado.idt_loja, 0);
        QCOMPARE(estado.idt_supervisor_loja, 0);
        QVERIFY(estado.nome.isEmpty() && estado.usernome.isEmpty());
    }

    void paginas()
    {
        // The pages come with the window's first show.
        QVERIFY(!janela->findChild<QTabWidget*>());
        abrir();
        auto* pgc = filho<QTabWidget>("pgcPrincipal");
        QCOMPARE(pgc->count(), 2);
        QCOMPARE(pgc->widget(0)->objectName(), QStringLiteral("tbsInicio"));
        QCOMPARE(pgc->tabText(0), QStringLiteral("DUNOVA"));
        QCOMPARE(pgc->widget(1)->objectName(), QStringLiteral("tbsCadastro"));
        QCOMPARE(pgc->tabText(1), QStringLiteral("Dados Para Acesso"));
        QCOMPARE(pgc->currentWidget()->objectName(), QStringLiteral("tbsCadastro"));
        QCOMPARE(pgc->geometry(), janela->rect()); // fills the client area
        pgc->setCurrentIndex(0);
        auto* image1 = filho<QLabel>("Image1");
        // The page has only just become current and may get its final size in a later event, so
        // the comparison is retried.
        QTRY_COMPARE(image1->geometry(), filho<QWidget>("tbsInicio")->rect());
        QVERIFY(image1->hasScaledContents());
        // The picture keeps its own 435 by 502 pixels and is scaled by the label, since the window
        // is only 380 wide.
        QCOMPARE(image1->pixmap().size(), QSize(435, 502));
    }

    void controles_data()
    {
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QRect>("caixa"); // labels: only the place, they fit their text
        QTest::addColumn<QString>("texto");
        QTest::newRow("Label1") << "Label1" << QRect(3, 24, 0, 0) << "Nome de Usuário";
        QTest::newRow("edtUsuario") << "edtUsuario" << QRect(3, 55, 356, 33) << "";
        QTest::newRow("Label2") << "Label2" << QRect(3, 104, 0, 0) << "Senha";
        QTest::newRow("edtSenha") << "edtSenha" << QRect(3, 135, 356, 33) << "";
        QTest::newRow("SpeedButton1")
            << "SpeedButton1" << QRect(3, 174, 356, 67) << "Efetuar Login";
    }
    // One body serves all rows: the type of the control found decides what is compared.
    void controles()
    {
        QFETCH(QString, nome);
        QFETCH(QRect, caixa);
        QFETCH(QString, texto);
        abrir();
        auto* controle = janela->findChild<QWidget*>(nome);
        QVERIFY(controle);
        // The controls sit directly on the page, so the places in caixa count from the page's
        // corner, not the window's.
        QCOMPARE(controle->parentWidget()->objectName(), QStringLiteral("tbsCadastro"));
        if (auto* rotulo = qobject_cast<QLabel*>(controle)) {
            QCOMPARE(rotulo->pos(), caixa.topLeft());
            // The label is exactly as large as its text needs, which is why its rows give a size
            // of 0 by 0.
            QCOMPARE(rotulo->size(), rotulo->sizeHint());
            QCOMPARE(rotulo->text(), texto);
        } else if (auto* edit = qobject_cast<QLineEdit*>(controle)) {
            QCOMPARE(edit->geometry(), caixa);
            QCOMPARE(edit->text(), texto);
        } else {
            auto* botao = qobject_cast<QPushButton*>(controle);
            // Whatever is neither label nor edit must be a push button; a control of another type
            // fails here.
            QVERIFY(botao);
            QCOMPARE(botao->geometry(), caixa);
            QCOMPARE(botao->text(), texto);
        }
        QCOMPARE(controle->font().family(), QStringLiteral("Tahoma"));
        // The window's own font is 11 pixels and not bold, so these controls must set theirs and
        // not inherit it.
        QCOMPARE(controle->font().pixelSize(), 21);
        QVERIFY(controle->font().bold());
    }

    void botaoLogin()
    {
        abrir();
        auto* botao = filho<QPushButton>("SpeedButton1");
        // A button without focus leaves the cursor in the field when it is clicked, and Tab passes
        // it by.
        QCOMPARE(botao->focusPolicy(), Qt::NoFocus);
        // Either property could let Enter in a field press the button; enterNaoFazLogin checks the
        // effect.
        QVERIFY(!botao->autoDefault() && !botao->isDefault());
        QCOMPARE(botao->iconSize(), QSize(48, 48));
        // The glyph's ground, the colour of its bottom-left pixel, is see-through.
        const QImage glifo = botao->icon().pixmap(QSize(48, 48)).toImage();
        // On a high-density screen the image has more pixels: at a ratio of 2 it is 96 by 96,
        // which divides back to 48 by 48.
        QCOMPARE(glifo.size() / glifo.devicePixelRatio(), QSize(48, 48));
        const int ultima = glifo.height() - 1;
        QCOMPARE(qAlpha(glifo.pixel(0, ultima)), 0);
        QCOMPARE(qAlpha(glifo.pixel(0, 0)), 0);
        // Sampled by proportion so that it works at any density: for 48 by 48 the point is (12,
        // 28), inside the drawing.
        const QColor corpo = glifo.pixelColor(glifo.width() / 4, glifo.height() * 3 / 5);
        QCOMPARE(corpo.alpha(), 255);
        QVERIFY2(corpo.red() > 200 && corpo.blue() < 100, qPrintable(corpo.name())); // orange
    }

    void figurasDeStatus_data()
    {
        // The steps are login results shown one after another, and the last one decides. The empty
        // list checks the picture the window starts with.
        QTest::addColumn<QList<bool>>("passos");
        QTest::addColumn<bool>("logado");
        QTest::newRow("at start") << QList<bool>{} << false;
        QTest::newRow("logged in") << QList<bool>{true} << true;
        QTest::newRow("failed after success") << QList<bool>{true, false} << false;
        QTest::newRow("twice in") << QList<bool>{true, true} << true;
        QTest::newRow("out then in") << QList<bool>{false, true} << true;
    }
    void figurasDeStatus()
    {
        QFETCH(QList<bool>, passos);
        QFETCH(bool, logado);
        abrir();
        auto* logOff = filho<QLabel>("imgLogOff");
        auto* logIn = filho<QLabel>("imgLogIn");
        QCOMPARE(logOff->geometry(), QRect(48, 263, 257, 247));
        // Both pictures occupy the same place, so exactly one may be visible at a time.
        QCOMPARE(logIn->geometry(), logOff->geometry());
        QVERIFY(logOff->hasScaledContents() && logIn->hasScaledContents());
        for (const QImage& png : {logOff->pixmap().toImage(), logIn->pixmap().toImage()}) {
            QCOMPARE(png.size(), QSize(256, 256));
            QVERIFY(png.hasAlphaChannel());
            QCOMPARE(qAlpha(png.pixel(0, 0)), 0);
        }
        for (bool passo : passos)
            janela->mostrarStatusLogado(passo);
        // isVisibleTo asks whether the picture would show along with the window, so the answer
        // does not depend on the window being on screen. For true then false, imgLogIn must end
        // hidden and imgLogOff shown.
        QCOMPARE(logIn->isVisibleTo(janela.get()), logado);
        QCOMPARE(logOff->isVisibleTo(janela.get()), !logado);
    }

    void senhaComAsteriscos()
    {
        abrir();
        auto* senha = filho<QLineEdit>("edtSenha");
        senha->setFocus();
        QTest::keyClicks(senha, QStringLiteral("s3nh@ x"));
        QCOMPARE(senha->text(), QStringLiteral("s3nh@ x"));
        // Seven characters typed, the space included, give seven asterisks, while text() still
        // holds what was typed. The mask character normally comes from the widget style, so the
        // asterisk has to be set on purpose.
        QCOMPARE(senha->displayText(), QStringLiteral("*******"));
        QCOMPARE(filho<QLineEdit>("edtUsuario")->echoMode(), QLineEdit::Normal);
    }

    void enterNaoFazLogin()
    {
        abrir();
        TRespondedor respondedor;
        // Counts clicks whatever causes them, so a press triggered by the keyboard would show up
        // here too.
        QSignalSpy cliques(filho<QPushButton>("SpeedButton1"), &QPushButton::clicked);
        for (const char* nome : {"edtUsuario", "edtSenha"}) {
            auto* edit = filho<QLineEdit>(nome);
            edit->setFocus();
            QTest::keyClicks(edit, QStringLiteral("abc"));
            // Return and the keypad's Enter are different keys in Qt, so both are tried.
            QTest::keyClick(edit, Qt::Key_Return);
            QTest::keyClick(edit, Qt::Key_Enter);
        }
        QCOMPARE(cliques.count(), 0);
        QVERIFY(respondedor.vistas.isEmpty());
        QVERIFY(janela->estadoLogin().logado.isEmpty());
        QVERIFY(janela->isVisible());
    }

    void ordemDoFoco()
    {
        abrir();
        QCOMPARE(QApplication::focusWidget(), abas()); // first opening: the tab strip
        const QList<const char*> ordem{"edtUsuario", "edtSenha"};
        for (const char* nome : ordem) {
            // The key goes to whichever control has the focus now, so each step continues from
            // where the last one ended.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(nome));
        }
        // The login button takes no focus, so Tab goes from the password straight back to the tab
        // strip.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), abas());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("edtSenha"));
    }

    void primeiraEDepoisAberturas()
    {
        abrir();
        const QRect area = janela->screen()->availableGeometry();
        // Centred in the work area; where it does not fit, its top left corner is in it.
        const QRect moldura = janela->frameGeometry();
        // For a work area 1920 wide starting at 0 and a frame 380 wide, x is (1920 - 380) / 2 =
        // 770. For an area 500 high and a frame 551 high the offset would be -25, and qMax keeps
        // the top edge at area.y().
        const QPoint esperado(qMax(area.x(), area.x() + (area.width() - moldura.width()) / 2),
                              qMax(area.y(), area.y() + (area.height() - moldura.height()) / 2));
        // One pixel of difference in total is accepted, which covers rounding of the halves.
        QVERIFY2((moldura.topLeft() - esperado).manhattanLength() <= 1,
                 qPrintable(QStringLiteral("frame %1 in work area %2")
                                .arg(QDebug::toString(moldura), QDebug::toString(area))));
        QVERIFY(filho<QLineEdit>("edtUsuario")->text().isEmpty());
        QVERIFY(filho<QLabel>("imgLogOff")->isVisible());

        auto* usuario = filho<QLineEdit>("edtUsuario");
        auto* senha = filho<QLineEdit>("edtSenha");
        usuario->setText(QStringLiteral("ana"));
        senha->setText(QStringLiteral("segredo"));
        senha->setFocus();
        janela->mostrarStatusLogado(true);
        janela->move(area.topLeft() + QPoint(40, 30));
        // Read back after the move, so the later comparison uses the place the window reports, not
        // the one asked for.
        const QPoint lugar = janela->pos();
        janela->esconderJanela(); // what a successful login does
        QVERIFY(!janela->isVisible());

        // usuario and senha still point to the fields of the first opening, so the pages must be
        // built once and kept; hiding and showing may not replace them.
        abrir();
        QCOMPARE(janela->pos(), lugar);
        QCOMPARE(usuario->text(), QStringLiteral("ana"));
        QCOMPARE(senha->text(), QStringLiteral("segredo"));
        QVERIFY(filho<QLabel>("imgLogIn")->isVisible());
        QVERIFY(!filho<QLabel>("imgLogOff")->isVisible());
        // The control that gets the focus back when the window is activated.
        QCOMPARE(janela->focusWidget(), senha);
        QCOMPARE(filho<QTabWidget>("pgcPrincipal")->currentWidget()->objectName(),
                 QStringLiteral("tbsCadastro"));
    }

    void paginaEscolhidaFica()
    {
        abrir();
        // The window opens on page 1 by itself, so page 0 shows whether a later opening resets the
        // choice.
        filho<QTabWidget>("pgcPrincipal")->setCurrentIndex(0);
        janela->esconderJanela();
        abrir();
        QCOMPARE(filho<QTabWidget>("pgcPrincipal")->currentIndex(), 0);
    }

    void minimizarEsconde()
    {
        abrir();
        janela->setWindowState(Qt::WindowMinimized);
        // The hiding may follow the state change in a later event, so the check is retried.
        QTRY_VERIFY(!janela->isVisible());
        // Shown again in the normal state.
        abrir();
        QVERIFY(!(janela->windowState() & Qt::WindowMinimized));
        QVERIFY(janela->isVisible());
    }

    void balao_data()
    {
        QTest::addColumn<int>("icone");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("iconeBandeja");
        QTest::addColumn<QString>("tituloVisto");
        QTest::addColumn<QString>("textoVisto");
        // Longer than both limits: the title must be cut to 63 characters and the text to 255.
        const QString longo = QString(300, u'x');
        QTest::newRow("alarm sent")
            << int(TIconeBalao::bfInfo) << "MIRAVO"
            << "OK, Mensagem Enviada" << int(QSystemTrayIcon::Information) << "MIRAVO"
            << "OK, Mensagem Enviada";
        QTest::newRow("no icon") << int(TIconeBalao::bfNone) << ""
                                 << "a" << int(QSystemTrayIcon::NoIcon) << ""
                                 << "a";
        QTest::newRow("warning") << int(TIconeBalao::bfWarning) << "t"
                                 << "a" << int(QSystemTrayIcon::Warning) << "t"
                                 << "a";
        QTest::newRow("error") << int(TIconeBalao::bfError) << "t"
                               << "a" << int(QSystemTrayIcon::Critical) << "t"
                               << "a";
        QTest::newRow("limits") << int(TIconeBalao::bfInfo) << longo << longo
                                << int(QSystemTrayIcon::Information) << QString(63, u'x')
                                << QString(255, u'x');
    }
    void balao()
    {
        QFETCH(int, icone);
        QFETCH(QString, titulo);
        QFETCH(QString, texto);
        QFETCH(int, iconeBandeja);
        QFETCH(QString, tituloVisto);
        QFETCH(QString, textoVisto);
        // At start: the start text, no title, the information icon.
        QCOMPARE(janela->balaoIcone(), QSystemTrayIcon::Information);
        QVERIFY(janela->balaoTitulo().isEmpty());
        QCOMPARE(janela->balaoTexto(), QStringLiteral("MIRAVO - Em Execução"));

        // The tray gets its icon from the TIconeBalao value, and the texts are cut to their limits
        // on the way; the getters show the result.
        janela->definirBalao(TIconeBalao(icone), titulo, texto);
        // The first pass checks what definirBalao stored, the second that the calls at the end of
        // the first pass left it alone.
        for (int vez = 0; vez < 2; ++vez) {
            QCOMPARE(int(janela->balaoIcone()), iconeBandeja);
            QCOMPARE(janela->balaoTitulo(), tituloVisto);
            QCOMPARE(janela->balaoTexto(), textoVisto);
            // Showing it, or minimising to the tray, changes nothing of it.
            janela->mostrarBalao();
            janela->iniciar();
        }
    }

    void menuDaBandeja()
    {
        auto* menu = filho<QMenu>("PopupMenu1");
        auto* bandeja = janela->findChild<QSystemTrayIcon*>(QStringLiteral("TrayIcon1"));
        QVERIFY(bandeja);
        QCOMPARE(bandeja->contextMenu(), menu);
        QCOMPARE(bandeja->toolTip(), QStringLiteral("shell_frmprincipal"));
        QVERIFY(!bandeja->icon().isNull());
        QStringList itens;
        // Each entry becomes "name=text", with "-" for a separator, so one comparison covers
        // order, names, captions and the & that marks the shortcut letter.
        for (QAction* acao : menu->actions())
            itens << acao->objectName() + u'=' +
                         (acao->isSeparator() ? QStringLiteral("-") : acao->text());
        QCOMPARE(itens, (QStringList{QStringLiteral("EfetuarLogin1=&Efetuar Login"),
                                     QStringLiteral("N1=-"), QStringLiteral("PNICO1=&PÂNICO"),
                                     QStringLiteral("N2=-"),
                                     QStringLiteral("FecharAplicativo1=&Fechar Aplicativo")}));
    }

    void itemEfetuarLoginAbre()
    {
        // Goes through the menu action, so the link from item to handler is tested as well;
        // abrir() calls the handler directly.
        filho<QAction>("EfetuarLogin1")->trigger();
        QVERIFY(QTest::qWaitForWindowActive(janela.get()));
        QCOMPARE(janela->windowState() & Qt::WindowMinimized, Qt::WindowStates{});
    }

    void gatilhosDoPanico_data()
    {
        QTest::addColumn<QString>("gatilho");
        QTest::addColumn<bool>("panico");
        QTest::newRow("left double-click") << "DoubleClick" << true;
        QTest::newRow("middle double-click") << "middle" << true;
        QTest::newRow("menu item") << "PNICO1" << true;
        QTest::newRow("single left click") << "Trigger" << false;
        QTest::newRow("single middle click") << "MiddleClick" << false;
        QTest::newRow("right click") << "Context" << false;
    }
    void gatilhosDoPanico()
    {
        QFETCH(QString, gatilho);
        QFETCH(bool, panico);
        auto* bandeja = janela->findChild<QSystemTrayIcon*>(QStringLiteral("TrayIcon1"));
        // Must exist before the trigger, because the message box opens and waits inside it.
        TRespondedor respondedor;
        if (gatilho == QLatin1String("PNICO1")) {
            filho<QAction>("PNICO1")->trigger();
        } else if (gatilho == QLatin1String("middle")) {
            // Qt's X11 tray widget gets the double-click but reports none for this button.
            QWidget icone;
            // The object name is all that this plain widget shares with Qt's tray widget, and it
            // does not belong to the window. The double-click must therefore be noticed without
            // any link between the two.
            icone.setObjectName(QStringLiteral("QSystemTrayIconSys"));
            QMouseEvent duplo(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5),
                              Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
            // sendEvent delivers at once, so a box opened by the double-click is already recorded
            // when it returns.
            QApplication::sendEvent(&icone, &duplo);
        } else {
            // Any name not listed falls through to MiddleClick, so a new row for another reason
            // needs its own branch here.
            const auto motivo =
                gatilho == QLatin1String("DoubleClick") ? QSystemTrayIcon::DoubleClick
                : gatilho == QLatin1String("Trigger")   ? QSystemTrayIcon::Trigger
                : gatilho == QLatin1String("Context")   ? QSystemTrayIcon::Context
                                                        : QSystemTrayIcon::MiddleClick;
            // Emitting the icon's own signal tests the window's reaction without a real tray or
            // mouse.
            Q_EMIT bandeja->activated(motivo);
        }
        // Not logged in: the alarm answers with its message and sends nothing.
        QCOMPARE(respondedor.vistas.size(), panico ? 1 : 0);
        if (panico) {
            QCOMPARE(respondedor.vistas.first().texto,
                     QStringLiteral("Você não está logado ao MIRAVO"));
            QCOMPARE(respondedor.vistas.first().nome, QStringLiteral("caixaMensagem"));
            // The box belongs to the main window even while that window is hidden, and opening the
            // box must not bring the window up.
            QCOMPARE(respondedor.vistas.first().dono, janela.get());
        }
        QVERIFY(!janela->isVisible());
    }

    void panicoComLoginFalhoRecusa()
    {
        TRespondedor respondedor;
        janela->estadoLogin().logado = QStringLiteral("NÃO");
        // A shop number alone does not make a login: the alarm has to go by logado and refuse
        // although idt_loja is set.
        janela->estadoLogin().idt_loja = 7; // from an earlier login
        janela->PNICO1Click();
        QCOMPARE(respondedor.vistas.size(), 1);
        QCOMPARE(respondedor.vistas.first().texto,
                 QStringLiteral("Você não está logado ao MIRAVO"));
    }

    void erroDoHandlerVaiAoRelatorio()
    {
        // Without a data module the operation fails; the guard reports it and goes on.
        janela->setDMPrincipal(nullptr);
        // Replaces the module that init() set, before any operation has used it.
        abrir();
        TRespondedor respondedor;
        filho<QLineEdit>("edtUsuario")->setFocus();
        QTest::mouseClick(filho<QPushButton>("SpeedButton1"), Qt::LeftButton);
        // The click on the button must leave the focus in the field the user was in.
        QCOMPARE(janela->focusWidget()->objectName(), QStringLiteral("edtUsuario"));
        QCOMPARE(respondedor.vistas.size(), 1);
        // Failures come in a box named caixaErro, unlike the caixaMensagem of ordinary messages,
        // so the name tells which path was taken.
        QCOMPARE(respondedor.vistas.first().nome, QStringLiteral("caixaErro"));
        QCOMPARE(respondedor.vistas.first().icone, QMessageBox::Critical);
        QCOMPARE(respondedor.vistas.first().texto,
                 QStringLiteral("The data module was not created."));
        // A successful login hides the window. Here it stays open, and logado stays empty because
        // the operation failed before it had a login result.
        QVERIFY(janela->isVisible());
        QVERIFY(janela->estadoLogin().logado.isEmpty());
    }
};

QTEST_MAIN(TstFrmPrincipal)
#include "tst_frmprincipal.moc"
