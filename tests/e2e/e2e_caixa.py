"""Boxes keep the tray answering; the tray's double-clicks; the default error report."""

import unittest

import desktop as d

TITULO = "Miravo_lojas_pc"
CAPTION = "DUNOVA - MIRAVO - Modulo Lojista"
NAO_LOGADO = "Você não está logado ao MIRAVO"


def caixas(p):
    return [w for w in d.janelas_visiveis(p.pid) if "DIALOG" in d.tipos(w)]


class TstCaixa(unittest.TestCase):
    def test_bandeja_responde_com_caixa_aberta(self):
        with d.Programa(d.EXECUTAVEL) as p:
            icone = p.esperar_icone()
            d.esperar(lambda: not d.balao(p.pid, "MIRAVO - Em Execução"), "the start balloon to go")

            # Left double-click, not logged in: the alarm only says so.
            d.clicar(icone, 1, vezes=2)
            caixa = d.esperar_caixa(p, TITULO)
            self.assertEqual(d.texto_da_caixa(caixa), NAO_LOGADO)
            d.captura(d.saida("caixa-nao-logado.png"))
            d.pausa_entre_cliques()

            # While it waits, the tray still answers: the menu opens and its items run.
            menu = d.abrir_menu(p)
            d.captura(d.saida("menu-com-caixa.png"))
            d.escolher_no_menu(menu, "meio")  # PÂNICO: a second box, inside the first one's wait
            segunda = d.esperar(lambda: next((w for w in caixas(p) if w != caixa), None),
                                "a second box")
            self.assertEqual(d.texto_da_caixa(segunda), NAO_LOGADO)
            # The newer box blocks the older one: OK goes to the newer first.
            for c in (segunda, caixa):
                d.ativar(c)
                d.teclas("Return")
                d.esperar(lambda: c not in caixas(p), "the box to close")
            self.assertTrue(p.vivo())

    def test_cliques_da_bandeja(self):
        with d.Programa(d.EXECUTAVEL) as p:
            icone = p.esperar_icone()
            d.esperar(lambda: not d.balao(p.pid, "MIRAVO - Em Execução"), "the start balloon to go")

            # A single left or middle click does nothing: the right click after them opens
            # the menu, and no box came before it.
            for botao in (1, 2):
                d.clicar(icone, botao)
                d.pausa_entre_cliques()
            d.clicar(icone, 3)
            menu = d.esperar(lambda: d.menu_aberto(p.pid), "the menu")
            # Created before the menu if a click had opened one, mapped by now or not.
            self.assertEqual([w for w in d.janelas(p.pid) if "DIALOG" in d.tipos(w)], [])
            d.escolher_no_menu(menu, "primeiro")  # "Efetuar Login": the window opens
            d.esperar(lambda: d.janela_com_nome(p.pid, CAPTION), "the main window")
            d.pausa_entre_cliques()

            # The middle button's double-click runs the alarm too.
            d.clicar(icone, 2, vezes=2)
            caixa = d.esperar_caixa(p, TITULO)
            self.assertEqual(d.texto_da_caixa(caixa), NAO_LOGADO)
            d.ativar(caixa)
            d.teclas("Return")
            d.esperar(lambda: not caixas(p), "the box to close")

    def test_relatorio_de_erro(self):
        with d.Programa(d.EXECUTAVEL) as p:
            d.escolher_no_menu(d.abrir_menu(p), "primeiro")  # "Efetuar Login"
            janela = d.esperar(lambda: d.janela_com_nome(p.pid, CAPTION), "the main window")
            d.esperar(lambda: d.moldura(janela) != (0, 0, 0, 0) and d.centrada(janela),
                      "the window in its place")
            i = d.info(janela)
            # Enter in the user name does not log in: no box.
            d.ativar(janela)
            d.teclas("Tab", "a", "n", "a", "Return")
            # The button does (the page sits below the tab strip, about 30 pixels down).
            botao = (i["x"] + 3 + 178, i["y"] + 30 + 174 + 33)
            d.mover_mouse(*botao)
            d._x("xdotool", "click", "1")
            # With no connection settings the login opens the settings dialog; its Cancel
            # ends the login with the report, which says what is missing.
            dialogo = d.esperar(lambda: d.janela_com_nome(p.pid, "MIRAVO Lojista - Conexão"),
                                "the settings dialog")
            d.ativar(dialogo)
            d.teclas("Escape")
            caixa = d.esperar_caixa(p, TITULO)
            self.assertEqual(len(caixas(p)), 1, "Enter must not have started a login")
            texto = d.texto_da_caixa(caixa)
            self.assertTrue(texto and ord(texto[-1]) <= ord("."), texto)
            d.captura(d.saida("relatorio-erro.png"))
            d.ativar(caixa)
            d.teclas("Return")
            d.esperar(lambda: not caixas(p), "the report to close")
            # The program goes on, with the window as it was.
            self.assertTrue(p.vivo())
            self.assertTrue(d.info(janela)["mapeada"])


if __name__ == "__main__":
    d.principal()
