#include "UntDMPrincipal.h"
#include "UntFrmPrincipal.h"
#include "UntRespondedor.h"

#include <QAction>
#include <QTest>

// What ends the program's event loop: each case runs the real loop and ends it.
class TstEncerramento : public QObject {
    Q_OBJECT

    // Runs the event loop with `acao` queued in it; a loop that does not end by itself
    // is ended with 1 after a generous bound.
    static int rodar(const std::function<void()>& acao)
    {
        QTimer::singleShot(0, acao);
        QTimer limite;
        limite.setSingleShot(true);
        connect(&limite, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        limite.start(10000);
        return QApplication::exec();
    }

private Q_SLOTS:
    void encerrar_data()
    {
        QTest::addColumn<QString>("como");
        QTest::newRow("Fechar Aplicativo, window hidden") << "menu-hidden";
        QTest::newRow("Fechar Aplicativo, window open") << "menu-open";
        QTest::newRow("close request to the open window") << "close";
        QTest::newRow("Fechar Aplicativo while a box waits") << "menu-in-box";
    }
    void encerrar()
    {
        QFETCH(QString, como);
        TFrmPrincipal janela;
        TDMPrincipal dm;
        janela.setDMPrincipal(&dm);
        janela.iniciar();
        auto* fechar = janela.findChild<QAction*>(QStringLiteral("FecharAplicativo1"));
        TRespondedor respondedor;
        bool voltouDaCaixa = false;
        if (como == QLatin1String("menu-in-box")) {
            // The tray answers inside the box's wait; ending there ends the loop too.
            respondedor.durante = [&](QMessageBox&) { fechar->trigger(); };
        }
        const int codigo = rodar([&] {
            if (como == QLatin1String("menu-hidden")) {
                fechar->trigger();
            } else if (como == QLatin1String("menu-open")) {
                janela.EfetuarLogin1Click();
                fechar->trigger();
            } else if (como == QLatin1String("close")) {
                janela.EfetuarLogin1Click();
                janela.close();
            } else {
                janela.PNICO1Click(); // not logged in: a box
                voltouDaCaixa = true;
            }
        });
        QCOMPARE(codigo, 0);
        // No question on the way out: the only box is the one the case opened itself.
        QCOMPARE(respondedor.vistas.size(), como == QLatin1String("menu-in-box") ? 1 : 0);
        if (como == QLatin1String("menu-in-box"))
            QVERIFY(voltouDaCaixa);
    }

    void esconderNaoEncerra()
    {
        // Minimised in the running loop, the window goes to the tray; nothing ends.
        TFrmPrincipal janela;
        const int codigo = rodar([&] {
            janela.EfetuarLogin1Click();
            janela.esconderJanela();
            janela.EfetuarLogin1Click();
            janela.setWindowState(Qt::WindowMinimized);
            QTimer::singleShot(50, [] { QCoreApplication::exit(7); });
        });
        QCOMPARE(codigo, 7);
        QVERIFY(!janela.isVisible());
    }
};

QTEST_MAIN(TstEncerramento)
#include "tst_encerramento.moc"
