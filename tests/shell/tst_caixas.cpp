/*
 * Checks what the user gets to see from the shell: the application title, the two icons, the
 * message box, and the error report that executarProtegido shows for an exception. The text rules
 * are tested as tables of input and expected output. The box tests open real boxes that block
 * their caller, so a TRespondedor has to exist before the call: its timer fires inside the box's
 * wait, records the box, runs the test's hook and clicks OK. The checks after the call therefore
 * read the recorded copy, not the box.
 */
#include "UntAplicacao.h"
#include "UntCaixaMensagem.h"
#include "UntErroBanco.h"
#include "UntRelatorioErro.h"
#include "UntRespondedor.h"

#include <QClipboard>
#include <QScreen>
#include <QTest>
#include <stdexcept>

// The application title, the message box, the error report and the handlers' guard.
class TstCaixas : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rule behind the rows: drop the directory, cut at the first full stop, keep the first
    // character as it is and lower the rest. "/opt/miravo/bin/MIRAVO_LOJAS_PC" becomes
    // "MIRAVO_LOJAS_PC" and then "Miravo_lojas_pc".
    void tituloAplicacao_data()
    {
        QTest::addColumn<QString>("arquivo");
        QTest::addColumn<QString>("titulo");
        QTest::newRow("executable") << "MIRAVO_LOJAS_PC"
                                    << "Miravo_lojas_pc";
        QTest::newRow("with extension") << "MIRAVO_LOJAS_PC.exe"
                                        << "Miravo_lojas_pc";
        QTest::newRow("full path") << "/opt/miravo/bin/MIRAVO_LOJAS_PC"
                                   << "Miravo_lojas_pc";
        // Cutting at the last full stop would give "A.b" here.
        QTest::newRow("first full stop cuts") << "A.B.exe"
                                              << "A";
        QTest::newRow("first kept as it is") << "x"
                                             << "x";
        QTest::newRow("lower first") << "mIRAVO"
                                     << "miravo";
        QTest::newRow("accents lowered") << "ÇÃO.EXE"
                                         << "Ção";
        QTest::newRow("digit first") << "1ABC"
                                     << "1abc";
        // The cut falls at position 0 and leaves nothing, so there is no first character to keep.
        QTest::newRow("only an extension") << ".exe"
                                           << "";
        // The first character takes two QChars. It has to come out whole, with the lowering
        // applied to the "BC" after it.
        QTest::newRow("surrogate first") << "\U0001D400BC"
                                         << "\U0001D400bc";
    }
    void tituloAplicacao()
    {
        QFETCH(QString, arquivo);
        QFETCH(QString, titulo);
        // The leading :: is needed because the slot of the same name hides the free function
        // inside this class.
        QCOMPARE(::tituloAplicacao(arquivo), titulo);
    }

    void tituloDoPrograma()
    {
        // This test's own executable is named in lower case: its first character stays so.
        QCOMPARE(::tituloAplicacao(), QStringLiteral("shell_caixas"));
    }

    void iconeAplicacao()
    {
        const QIcon icone = ::iconeAplicacao();
        const QList<QSize> tamanhos = icone.availableSizes();
        for (int lado : {16, 32, 48, 64, 128, 256}) {
            // Checked apart from the pixmap, because QIcon can scale a larger picture down and so
            // hide a missing size.
            QVERIFY2(tamanhos.contains(QSize(lado, lado)), qPrintable(QString::number(lado)));
            const QImage imagem = icone.pixmap(lado).toImage();
            QVERIFY(imagem.hasAlphaChannel());
            QVERIFY(qAlpha(imagem.pixel(0, 0)) < 128); // rounded corner
            QCOMPARE(qAlpha(imagem.pixel(lado / 2, lado / 2)), 255);
        }
    }

    void iconeBandeja()
    {
        // Built from bare bytes: the same pixels as the pictures the window's icon uses.
        const QIcon bandeja = ::iconeBandeja();
        const QIcon aplicacao = ::iconeAplicacao();
        for (int lado : {16, 32, 48}) {
            // Both pictures are brought to one format so that the comparison depends on their
            // pixels and not on how each pixmap stores them.
            const QImage crua =
                bandeja.pixmap(lado).toImage().convertToFormat(QImage::Format_ARGB32);
            const QImage png =
                aplicacao.pixmap(lado).toImage().convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(crua.size(), QSize(lado, lado));
            QCOMPARE(crua, png);
        }
        // The tray icon carries just the three sizes compared above, without the 64, 128 and 256
        // of the window's icon.
        QCOMPARE(bandeja.availableSizes().size(), 3);
    }

    // A full stop is added when the last UTF-16 unit is greater than '.' (0x2E). So '/' (0x2F) and
    // digits (from 0x30) get one, while '-' (0x2D), ')' (0x29), '!' (0x21), space and line break
    // do not. A text already ending in a full stop is left alone.
    void textoRelatorioErro_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("relatorio");
        // There is no last character to compare, and the result stays empty instead of becoming a
        // lone full stop.
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("letter") << "Access denied"
                                << "Access denied.";
        QTest::newRow("full stop already") << "Gone."
                                           << "Gone.";
        QTest::newRow("slash is above") << "a/"
                                        << "a/.";
        QTest::newRow("digit is above") << "error 2013"
                                        << "error 2013.";
        QTest::newRow("closing parenthesis is below") << "on '127.0.0.1' (111)"
                                                      << "on '127.0.0.1' (111)";
        QTest::newRow("exclamation is below") << "Falhou !"
                                              << "Falhou !";
        QTest::newRow("hyphen is below") << "a -"
                                         << "a -";
        QTest::newRow("comma is below") << "a,"
                                        << "a,";
        QTest::newRow("space is below") << "a "
                                        << "a ";
        QTest::newRow("line break is below") << "a\n"
                                             << "a\n";
        QTest::newRow("accent is above") << "Situação"
                                         << "Situação.";
        QTest::newRow("ellipsis is above") << "Espere…"
                                           << "Espere….";
        // The last unit is the low surrogate 0xDE00, which is above 0x2E. The full stop goes after
        // the complete pair.
        QTest::newRow("surrogate pair") << "ok \U0001F600"
                                        << "ok \U0001F600.";
    }
    void textoRelatorioErro()
    {
        QFETCH(QString, texto);
        QFETCH(QString, relatorio);
        QCOMPARE(::textoRelatorioErro(texto), relatorio);
    }

    void guarda_data()
    {
        // Chooses what is thrown: 0 an EErroBanco, 1 a std::runtime_error, 2 an int. For the int,
        // texto is not thrown; it is the fixed message expected in the report.
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("texto");
        QTest::newRow("data layer error")
            << 0 << "Can't connect to MySQL server on '127.0.0.1' (111)";
        // Together with the PlainText check in guarda(), this makes sure the tags are shown as
        // typed and not as bold text.
        QTest::newRow("data layer error, markup in it") << 0 << "Unknown column '<b>x</b>'";
        QTest::newRow("standard exception") << 1 << "falhou!";
        QTest::newRow("standard exception, UTF-8") << 1 << "conexão perdida";
        QTest::newRow("anything else") << 2 << "Erro desconhecido";
    }
    void guarda()
    {
        QFETCH(int, tipo);
        QFETCH(QString, texto);
        QWidget dono;
        // Must be alive before the guard runs: the report box waits for its OK, and without a
        // respondent the test would hang there.
        TRespondedor respondedor;
        bool depois = false;
        executarProtegido(&dono, [&] {
            if (tipo == 0)
                throw EErroBanco(2003, texto);
            // toStdString() yields UTF-8, so the report must decode what() as UTF-8 for "conexão
            // perdida" to come out intact.
            if (tipo == 1)
                throw std::runtime_error(texto.toStdString());
            throw 42;
        });
        depois = true; // the guard returned: the program goes on
        QVERIFY(depois);
        QCOMPARE(respondedor.vistas.size(), 1);
        const TCaixaVista& vista = respondedor.vistas.first();
        QCOMPARE(vista.nome, QStringLiteral("caixaErro"));
        QCOMPARE(vista.titulo, QStringLiteral("shell_caixas"));
        // "conexão perdida" gains a full stop here, while "falhou!" and the text ending in a quote
        // (0x27) stay as they are.
        QCOMPARE(vista.texto, ::textoRelatorioErro(texto));
        QCOMPARE(vista.formato, Qt::PlainText);
        QCOMPARE(vista.icone, QMessageBox::Critical);
        QCOMPARE(vista.botoes, QStringList{QStringLiteral("OK")});
    }

    void guardaSemErro()
    {
        TRespondedor respondedor;
        int vezes = 0;
        // Without an exception the action runs exactly once and no box opens; a null owner is
        // accepted.
        executarProtegido(nullptr, [&] { ++vezes; });
        QCOMPARE(vezes, 1);
        QVERIFY(respondedor.vistas.isEmpty());
    }

    void mensagemEsperaEDeixaEventosCorrerem()
    {
        QWidget dono;
        dono.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dono));
        TRespondedor respondedor;
        bool eventoDuranteCaixa = false;
        bool caixaAindaAberta = false;
        respondedor.durante = [&](QMessageBox& caixa) {
            // A tray command arriving now runs inside the box's wait.
            QTimer::singleShot(0, [&] {
                eventoDuranteCaixa = true;
                caixaAindaAberta = caixa.isVisible();
            });
            // Spins the event loop so that the zero timer fires while the box is still open, as OK
            // is clicked only after this hook returns. Waiting here also keeps the timer's
            // captured references valid.
            QTRY_VERIFY(eventoDuranteCaixa);
        };
        mostrarCaixaMensagem(&dono, QStringLiteral("Usuário não Localizado !"));
        QVERIFY(eventoDuranteCaixa);
        QVERIFY(caixaAindaAberta);
        QCOMPARE(respondedor.vistas.size(), 1);
        const TCaixaVista& vista = respondedor.vistas.first();
        QCOMPARE(vista.nome, QStringLiteral("caixaMensagem"));
        QCOMPARE(vista.titulo, QStringLiteral("shell_caixas"));
        QCOMPARE(vista.texto, QStringLiteral("Usuário não Localizado !"));
        QCOMPARE(vista.icone, QMessageBox::NoIcon);
        QCOMPARE(vista.botoes, QStringList{QStringLiteral("OK")});
        // Modal to our windows only: the tray icon is no window of ours.
        QCOMPARE(vista.modalidade, Qt::WindowModal);
        QCOMPARE(vista.dono, &dono);
    }

    void caixasAninhadas()
    {
        // A second box opened inside the first one's wait: each caller waits for its own.
        QWidget dono;
        QStringList ordem;
        TRespondedor respondedor;
        respondedor.durante = [&](QMessageBox&) {
            // Only the first box opens another one; the check keeps the hook from nesting further
            // if it is run again.
            if (ordem.isEmpty()) {
                ordem << QStringLiteral("primeira aberta");
                TRespondedor interno;
                mostrarCaixaMensagem(&dono, QStringLiteral("segunda"));
                ordem << QStringLiteral("segunda fechada");
                // interno also finds the first box among the top-level windows, but that one
                // already carries the "respondida" property. Only the second is recorded and
                // clicked.
                QCOMPARE(interno.vistas.size(), 1);
            }
        };
        mostrarCaixaMensagem(&dono, QStringLiteral("primeira"));
        ordem << QStringLiteral("primeira fechada");
        // The inner call returns while the outer one is still waiting, so the second box closes
        // before the first.
        QCOMPARE(ordem,
                 (QStringList{QStringLiteral("primeira aberta"), QStringLiteral("segunda fechada"),
                              QStringLiteral("primeira fechada")}));
    }

    void caixaComDonoEscondidoVaiAoMeioDaTela()
    {
        QWidget dono; // never shown, like the main window in the tray
        TRespondedor respondedor;
        mostrarCaixaMensagem(&dono, QStringLiteral("Você não está logado ao MIRAVO"));
        QCOMPARE(respondedor.vistas.size(), 1);
        const QPoint meio = QGuiApplication::primaryScreen()->availableGeometry().center();
        const QPoint centro = respondedor.vistas.first().centro;
        // Centres are whole pixels, so rounding can shift each axis by one: 1 + 1 = 2.
        QVERIFY2((centro - meio).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("box at %1,%2, screen middle at %3,%4")
                                .arg(centro.x())
                                .arg(centro.y())
                                .arg(meio.x())
                                .arg(meio.y())));
    }

    void ctrlCCopiaACaixa()
    {
        TRespondedor respondedor;
        respondedor.durante = [](QMessageBox& caixa) {
            // Sent from the hook because the box must still be open to take the key.
            QTest::keyClick(&caixa, Qt::Key_C, Qt::ControlModifier);
        };
        mostrarRelatorioErro(nullptr, QStringLiteral("Lost connection to server"));
        const QString linha = QStringLiteral("---------------------------\n");
        // Title, text and button labels stand between dashed lines, with three spaces after the
        // label. The text is the one on display, including the full stop the report added.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 linha + QStringLiteral("shell_caixas\n") + linha +
                     QStringLiteral("Lost connection to server.\n") + linha +
                     QStringLiteral("OK   \n") + linha);
    }
};

// Widgets, pixmaps and the clipboard need a full QApplication, which this macro creates.
QTEST_MAIN(TstCaixas)
#include "tst_caixas.moc"
