"""The tray host restarts: the icon docks again and keeps answering."""

import os
import subprocess
import unittest

import desktop as d

XSESSAO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "xsessao")


class TstBandeja(unittest.TestCase):
    def test_icone_volta_com_a_bandeja(self):
        with d.Programa(d.EXECUTAVEL) as p:
            self.assertEqual(self._dono_da_bandeja(p.esperar_icone()), self._pid_bandeja())
            antigo = self._pid_bandeja()
            subprocess.run([XSESSAO, "restart-tray"], check=True)
            novo = self._pid_bandeja()
            self.assertNotEqual(novo, antigo)
            # Docked into the new tray host's panel (X reuses window ids: compare owners).
            icone = d.esperar(lambda: (lambda w: w if w and self._dono_da_bandeja(w) == novo else None)(
                d.icone_bandeja(p.pid)), "the icon in the new tray")
            d.captura(d.saida("bandeja-reiniciada.png"))
            self.assertTrue(p.vivo())
            d.esperar(lambda: not d.balao(p.pid, "MIRAVO - Em Execução"), "the start balloon to go")
            d.clicar(icone, 3)
            menu = d.esperar(lambda: d.menu_aberto(p.pid), "the menu from the new icon")
            d.escolher_no_menu(menu, "ultimo")  # "Fechar Aplicativo"
            self.assertEqual(p.esperar_fim(), 0)


    def test_bandeja_que_chega_depois(self):
        # Started while no tray host runs, the program docks its icon once one comes.
        subprocess.run([XSESSAO, "stop-tray"], check=True)
        try:
            with d.Programa(d.EXECUTAVEL) as p:
                # Started and past showing its icon (an early look only makes this weaker).
                p.esperar_ocioso()
                self.assertIsNone(d.icone_bandeja(p.pid))
                subprocess.run([XSESSAO, "restart-tray"], check=True)
                icone = p.esperar_icone()
                self.assertEqual(self._dono_da_bandeja(icone), self._pid_bandeja())
        finally:
            subprocess.run([XSESSAO, "restart-tray"], check=True)

    @staticmethod
    def _pid_bandeja():
        with open(os.path.join(os.environ["XSESSAO_DIR"], "trayer.pid")) as f:
            return int(f.read())

    @staticmethod
    def _dono_da_bandeja(icone):
        """The process of the panel that holds the icon's socket."""
        socket = d.info(icone)["pai"]
        painel = d.info(socket)["pai"]
        m = d.re.search(r"= (\d+)", d.propriedade(painel, "_NET_WM_PID"))
        return int(m.group(1)) if m else None


if __name__ == "__main__":
    d.principal()
