"""Faults of the link and of the server, against the real program and a server of its own.

Every case weighs what the program confirmed (the balloon "OK, Mensagem Enviada") or
reported (the error report) against the rows that the server holds: a confirmed alarm is in
`panico`, a failed one is sent ahead of the next alarm, and a resend may store an alarm
twice but never lose it. Cuts and freezes come from a relay between the program and the
server (rele.py); the server itself is killed and brought back through scripts/testdb.
"""

import subprocess

import caso_banco as cb
import desktop as d
from rele import Rele

LIMITE_CONGELADO = 45  # the statement bound is 30 s; this is only how long we look


class TstFalhas(cb.TCasoBanco):
    def setUp(self):
        super().setUp()
        self.supervisor("bia", "Outra-Senha2", loja=43, nome="Beatriz")

    def rele(self):
        r = Rele(int(self.servidor.v["MIRAVO_TEST_PORT"]))
        self.addCleanup(r.fechar)
        return r

    def novos(self, antes):
        """The rows added since the rows antes."""
        vistos = {i for i, _, _ in antes}
        return [a for a in self.alarmes() if a[0] not in vistos]

    def test_corte_no_select_do_login(self):
        r = self.rele()
        with self.programa(porta=r.porta) as p:
            self.entrar(p, "ana", "Senha-Forte1")
            # The select dropped before it reached the server, then its answer dropped after
            # the server ran it: either way the login reconnects, runs again and completes.
            for corte, usuario, senha, loja in [(r.cortar_antes, "bia", "Outra-Senha2", 43),
                                                (r.cortar_depois, "ana", "Senha-Forte1", 42)]:
                with self.subTest(corte=corte.__name__):
                    cortes, ligacoes = r.cortes, r.ligacoes
                    corte(b"FROM supervisor_loja")
                    d.pausa_entre_cliques()
                    self.entrar(p, usuario, senha)
                    self.assertEqual(r.cortes, cortes + 1, "the relay did not cut the select")
                    self.assertEqual(r.ligacoes, ligacoes + 1, "one reconnect")
                    antes = self.alarmes()
                    self.alarme_confirmado(p)
                    self.assertEqual([loja for _, loja, _ in self.novos(antes)], [loja])

    def test_corte_no_insert(self):
        r = self.rele()
        with self.programa(porta=r.porta) as p:
            self.entrar(p)
            self.alarme_confirmado(p)
            self.assertEqual(len(self.alarmes()), 1)

            # All links cut while the program sits idle: the next alarm reconnects.
            r.cortar_tudo()
            antes = self.alarmes()
            self.alarme_confirmado(p)
            self.assertEqual(len(self.novos(antes)), 1)

            # The INSERT dropped on its way: the resend stores it once.
            antes, cortes = self.alarmes(), r.cortes
            r.cortar_antes(b"INSERT INTO panico")
            self.alarme_confirmado(p)
            self.assertEqual(r.cortes, cortes + 1, "the relay did not cut the INSERT")
            self.assertEqual(len(self.novos(antes)), 1)

            # The INSERT stored, its answer lost: the resend may store it a second time.
            antes, cortes = self.alarmes(), r.cortes
            r.cortar_depois(b"INSERT INTO panico")
            self.alarme_confirmado(p)
            self.assertEqual(r.cortes, cortes + 1, "the relay did not cut the answer")
            novos = self.novos(antes)
            self.assertIn(len(novos), (1, 2), novos)
            self.assertEqual(len({quando for _, _, quando in novos}), 1, "copies of one alarm")

    def test_servidor_fora_do_ar(self):
        with self.programa() as p:
            self.entrar(p)
            self.alarme_confirmado(p)
            primeiro = self.alarmes()
            cb.testdb(self.servidor, "kill")
            try:
                # Bounded attempts, then the error report; the program goes on.
                texto = self.alarme_recusado(p)
                self.assertRegex(texto, r"(?i)connect|lost|gone", texto)
                # Still down: the pending alarm fails again, nothing new is composed.
                texto = self.alarme_recusado(p)
                self.assertRegex(texto, r"(?i)connect|lost|gone", texto)
            finally:
                cb.testdb(self.servidor, "resume")
            self.assertEqual(self.alarmes(), primeiro)
            # Back: the next alarm sends the pending one first, then its own.
            self.alarme_confirmado(p)
            novos = self.novos(primeiro)
            self.assertEqual(len(novos), 2, novos)
            self.assertLess(novos[0][2], novos[1][2], "the pending alarm keeps its own time")

    def test_kill_connection(self):
        with self.programa() as p:
            self.entrar(p)
            # Killed before the run's first alarm (its open), then between two alarms (the
            # INSERT): each completes without a box.
            for vez in range(2):
                with self.subTest(vez=vez):
                    ids = cb.ids_da_conta(self)
                    self.assertEqual(len(ids), 1, ids)
                    self.servidor.sql(f"KILL CONNECTION {ids[0]}")
                    d.esperar(lambda: ids[0] not in cb.ids_da_conta(self), "the link to go")
                    antes = self.alarmes()
                    self.alarme_confirmado(p)
                    self.assertEqual(len(self.novos(antes)), 1)

    def test_duas_copias(self):
        with self.programa() as p1, self.programa() as p2:
            icones = {p1.esperar_icone(), p2.esperar_icone()}
            self.assertEqual(len(icones), 2, "one tray icon each")
            self.entrar(p1, "ana", "Senha-Forte1")
            self.entrar(p2, "bia", "Outra-Senha2")
            for p, loja in [(p1, 42), (p2, 43), (p1, 42)]:
                antes = self.alarmes()
                self.alarme_confirmado(p)
                self.assertEqual([l for _, l, _ in self.novos(antes)], [loja])
            self.assertEqual(len(cb.ids_da_conta(self)), 2, "a link each")

    def test_ligacao_congelada(self):
        r = self.rele()
        with self.programa(porta=r.porta) as p:
            self.entrar(p)
            self.alarme_confirmado(p)
            primeiro = self.alarmes()
            r.congelar()
            try:
                # The INSERT waits in the relay; the statement bound ends the wait.
                texto = self.alarme_recusado(p, limite=LIMITE_CONGELADO)
                self.assertIn("did not answer", texto)
            finally:
                r.descongelar()
            # After the thaw the held INSERT may still reach the server: 0 or 1 late copy.
            self.alarme_confirmado(p)
            novos = self.novos(primeiro)
            self.assertIn(len(novos), (2, 3), novos)
            *congelado, ultimo = sorted(novos, key=lambda a: a[2])
            self.assertEqual(len({quando for _, _, quando in congelado}), 1,
                             f"copies of the frozen alarm: {novos}")
            self.assertLess(congelado[0][2], ultimo[2])


if __name__ == "__main__":
    d.principal()
