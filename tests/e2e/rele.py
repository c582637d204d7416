"""A TCP relay on 127.0.0.1 between the program and its server, that cuts or freezes links.

The relay runs on a thread of its own; every socket belongs to that thread, and the test's
requests reach it through a queue, each answered before the request returns. A cut closes
both ends of a link, so the program sees the server go away in the middle of a statement.
"""

import select
import socket
import threading

ESPERA_PEDIDO = 5  # seconds for the relay's thread to carry out a request


class _Par:
    def __init__(self, cliente, servidor):
        self.cliente = cliente
        self.servidor = servidor
        self.cortar_na_resposta = False  # the client's packet went through; drop what answers it
        self.fluxo = bytearray()


class Rele:
    """Listens on 127.0.0.1:porta and carries each link to 127.0.0.1:porta_destino."""

    def __init__(self, porta_destino):
        self.porta_destino = porta_destino
        self._escuta = socket.create_server(("127.0.0.1", 0))
        self.porta = self._escuta.getsockname()[1]
        self._acordar, self._acordador = socket.socketpair()
        self._pedidos = []
        self._trava = threading.Lock()
        self._pares = []
        self._congelado = False
        self._armado = None  # (when, pattern): "antes" or "depois" the next matching packet
        self._parar = False
        self.ligacoes = 0  # links accepted so far
        self.cortes = 0  # links cut by cortar_antes / cortar_depois
        self._fluxos = []  # per link, in the order accepted: all that its client sent
        self._thread = threading.Thread(target=self._laco, name="rele", daemon=True)
        self._thread.start()

    # Requests -------------------------------------------------------------------------

    def _pedir(self, funcao):
        feito = threading.Event()
        resultado = []
        with self._trava:
            self._pedidos.append((funcao, feito, resultado))
        self._acordador.send(b"x")
        if not feito.wait(ESPERA_PEDIDO):
            raise RuntimeError("the relay's thread does not answer")
        return resultado[0] if resultado else None

    def cortar_tudo(self):
        """Closes every link now."""
        def cortar():
            for p in list(self._pares):
                self._fechar(p)
        self._pedir(cortar)

    def cortar_antes(self, padrao=None):
        """The next client packet (holding padrao, if given) is dropped and its link cut."""
        self._pedir(lambda: setattr(self, "_armado", ("antes", padrao)))

    def cortar_depois(self, padrao=None):
        """The next client packet (holding padrao) reaches the server; its answer is dropped
        and the link cut."""
        self._pedir(lambda: setattr(self, "_armado", ("depois", padrao)))

    def armado(self):
        return self._pedir(lambda: self._armado is not None)

    def congelar(self):
        """Stops relaying, in both directions and on every link, without closing any."""
        self._pedir(lambda: setattr(self, "_congelado", True))

    def descongelar(self):
        self._pedir(lambda: setattr(self, "_congelado", False))

    def abertas(self):
        return self._pedir(lambda: len(self._pares))

    def consultas(self):
        """The text of every COM_QUERY that clients sent through the relay, in order, as
        bytes: exactly what went out, in the link's character set."""
        fluxos = self._pedir(lambda: [bytes(f) for f in self._fluxos])
        textos = []
        for fluxo in fluxos:
            pacotes = []
            while len(fluxo) >= 4:
                tamanho = int.from_bytes(fluxo[:3], "little")
                if len(fluxo) < 4 + tamanho:
                    break
                pacotes.append(fluxo[4:4 + tamanho])
                fluxo = fluxo[4 + tamanho:]
            # The first packet answers the server's greeting; commands follow.
            textos += [p[1:] for p in pacotes[1:] if p[:1] == b"\x03"]
        return textos

    def fechar(self):
        self._pedir(lambda: setattr(self, "_parar", True))
        self._thread.join(ESPERA_PEDIDO)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.fechar()
        return False

    # The relay's thread ---------------------------------------------------------------

    def _fechar(self, par):
        for s in (par.cliente, par.servidor):
            try:
                s.close()
            except OSError:
                pass
        if par in self._pares:
            self._pares.remove(par)

    def _atender_pedidos(self):
        try:
            self._acordar.recv(4096)
        except BlockingIOError:
            pass
        with self._trava:
            pedidos, self._pedidos = self._pedidos, []
        for funcao, feito, resultado in pedidos:
            resultado.append(funcao())
            feito.set()

    def _aceitar(self):
        cliente, _ = self._escuta.accept()
        self.ligacoes += 1
        try:
            servidor = socket.create_connection(("127.0.0.1", self.porta_destino), timeout=5)
            servidor.settimeout(None)
        except OSError:
            # Like a server that is not there: the client sees the link close at once.
            cliente.close()
            return
        par = _Par(cliente, servidor)
        self._pares.append(par)
        self._fluxos.append(par.fluxo)

    def _do_cliente(self, par):
        dados = par.cliente.recv(65536)
        if not dados:
            self._fechar(par)
            return
        if self._armado:
            quando, padrao = self._armado
            if padrao is None or padrao.lower() in dados.lower():
                self._armado = None
                if quando == "antes":
                    self.cortes += 1
                    self._fechar(par)
                    return
                par.cortar_na_resposta = True
        par.fluxo += dados
        par.servidor.sendall(dados)

    def _do_servidor(self, par):
        dados = par.servidor.recv(65536)
        if not dados or par.cortar_na_resposta:
            if dados:
                self.cortes += 1
            self._fechar(par)
            return
        par.cliente.sendall(dados)

    def _laco(self):
        self._acordar.setblocking(False)
        while not self._parar:
            ler = [self._escuta, self._acordar]
            if not self._congelado:
                for p in self._pares:
                    ler += [p.cliente, p.servidor]
            prontos, _, _ = select.select(ler, [], [], 1.0)
            for s in prontos:
                if s is self._acordar:
                    self._atender_pedidos()
                elif s is self._escuta:
                    self._aceitar()
                elif not self._congelado:
                    par = next((p for p in self._pares if s in (p.cliente, p.servidor)), None)
                    if par is None:
                        continue  # closed earlier in this round
                    try:
                        if s is par.cliente:
                            self._do_cliente(par)
                        else:
                            self._do_servidor(par)
                    except OSError:
                        self._fechar(par)
        for p in list(self._pares):
            self._fechar(p)
        self._escuta.close()
        self._acordar.close()
        self._acordador.close()
