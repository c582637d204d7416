"""The tray menu, the main window's openings, minimising to the tray and the end."""

import unittest

import desktop as d

CAPTION = "DUNOVA - MIRAVO - Modulo Lojista"


def janela_principal(p):
    return d.esperar(lambda: d.janela_com_nome(p.pid, CAPTION), "the main window")


def abrir_pelo_menu(p):
    d.escolher_no_menu(d.abrir_menu(p), "primeiro")  # "Efetuar Login"
    return janela_principal(p)


class TstJanela(unittest.TestCase):
    def test_menu_janela_minimizar_fechar(self):
        with d.Programa(d.EXECUTAVEL) as p:
            p.esperar_icone()
            d.esperar(lambda: not d.balao(p.pid, "MIRAVO - Em Execução"), "the start balloon to go")

            menu = d.abrir_menu(p)
            d.captura(d.saida("menu.png"))
            # The menu opens at the mouse, under the icon in the tray at the top right.
            m = d.info(menu)
            self.assertGreater(m["x"] + m["largura"], d.info(p.esperar_icone())["x"])
            d.escolher_no_menu(menu, "primeiro")  # "Efetuar Login"
            janela = janela_principal(p)
            self.assertIn(janela, d.clientes())  # on the taskbar while open
            d.esperar(lambda: d.moldura(janela) != (0, 0, 0, 0), "the window's frame")
            d.esperar(lambda: d.centrada(janela), "the window centred in the work area",
                      estado=lambda: (d.info(janela), d.moldura(janela), d.area_trabalho()))
            i = d.info(janela)
            self.assertEqual((i["largura"], i["altura"]), (380, 551))
            d.captura(d.saida("janela.png"))

            # Moved by the user, minimised: it leaves the screen and the taskbar, with a balloon.
            area = d.area_trabalho()
            d.mover(janela, area["x"] + 60, area["y"] + 40)
            lugar = d.esperar(lambda: (lambda j: j["x"] < 200 and (j["x"], j["y"]))(d.info(janela)),
                              "the window to move")
            d.minimizar(janela)
            d.esperar(lambda: d.balao(p.pid, "MIRAVO - Em Execução"), "the minimise balloon",
                      intervalo=0.02)
            d.esperar(lambda: not (d.info(janela) or {}).get("mapeada"), "the window to go")
            self.assertNotIn(janela, d.clientes())
            d.captura(d.saida("minimizada.png"))
            d.pausa_entre_cliques()

            # "Efetuar Login" again: it comes back where it was.
            janela = abrir_pelo_menu(p)
            d.esperar(lambda: (d.info(janela)["x"], d.info(janela)["y"]) == lugar,
                      f"the window back at {lugar}")
            d.pausa_entre_cliques()

            # "Fechar Aplicativo", chosen with the mouse: the program ends at once.
            d.escolher_no_menu(d.abrir_menu(p), "ultimo")
            self.assertEqual(p.esperar_fim(), 0)

    def test_pedido_de_fechar(self):
        # A close request from the window manager ends the program, with no question.
        with d.Programa(d.EXECUTAVEL) as p:
            janela = abrir_pelo_menu(p)
            d.ativar(janela)
            d.teclas("alt+F4")  # openbox's close: WM_DELETE_WINDOW to the window
            self.assertEqual(p.esperar_fim(), 0)


if __name__ == "__main__":
    d.principal()
