"""Start-up: only the tray icon and its balloon; a second start gets an icon of its own."""

import unittest

import desktop as d

CAPTION = "DUNOVA - MIRAVO - Modulo Lojista"


class TstInicio(unittest.TestCase):
    def test_inicio_normal(self):
        with d.Programa(d.EXECUTAVEL) as p:
            balao = d.esperar(lambda: d.balao(p.pid, "MIRAVO - Em Execução"),
                              "the start balloon", intervalo=0.02)
            d.captura(d.saida("inicio.png"))
            icone = p.esperar_icone()
            self.assertNotEqual(d.info(icone)["pai"], d.raiz())
            # Nothing else on screen and nothing on the taskbar: the window stays hidden.
            for w in d.janelas_visiveis(p.pid):
                self.assertIn("TOOLTIP", d.tipos(w), f"window {d.nome(w)!r} is mapped")
            clientes = d.clientes()
            for w in d.janelas(p.pid):
                self.assertNotIn(w, clientes, f"{d.nome(w)!r} is on the taskbar")
            # The balloon points at the icon, below the tray at the top.
            b, i = d.info(balao), d.info(icone)
            if b:
                self.assertGreaterEqual(b["y"], i["y"])
                self.assertLess(abs(b["x"] + b["largura"] - (i["x"] + i["largura"])), 200)
            self.assertTrue(p.vivo())

    def test_segunda_instancia(self):
        with d.Programa(d.EXECUTAVEL) as primeira, d.Programa(d.EXECUTAVEL) as segunda:
            a = primeira.esperar_icone()
            b = segunda.esperar_icone()
            self.assertNotEqual(a, b)
            self.assertTrue(primeira.vivo() and segunda.vivo())
            d.captura(d.saida("duas-instancias.png"))


if __name__ == "__main__":
    d.principal()
