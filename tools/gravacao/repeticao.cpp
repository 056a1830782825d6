/*
 * Replays recorded device traffic against a newly started station process and compares the box
 * outcomes of both runs. Preparation has a fixed order: the recording yields station, line and
 * inputs, the database step needs that line, the settings and port map need the database name and
 * the printer's port, and the process needs those files. A timer then drives Passo, which follows
 * the recording the station is writing and lets Envia put back each input that is due. Termina
 * leaves the event loop, after which the station is stopped and Relata builds the report.
 */
#include "repeticao.h"

#include "banco_repeticao.h"
#include "gravacao/leitura_gravacao.h"
#include "host/configuracao_banco.h"
#include "gravacao/relatorio_repeticao.h"
#include "sim_common.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <map>
#include <sys/stat.h>

namespace tavro::gravacao {

namespace {

void diz(const QString &texto)
{
    QTextStream(stderr) << texto << Qt::endl;
}

// The record types that Prepara queues as inputs. kClpLeitura is among them so that Prepara meets
// it in the queue and can refuse the recording.
bool ehEntrada(const QByteArray &tipo)
{
    return tipo == kLeitor || tipo == kBalanca || tipo == kControlador || tipo == kClpLeitura;
}

// A folder of this account only (the station refuses any other for its files).
bool criaPastaPrivada(const QString &caminho, QString *erro)
{
    // mkpath also succeeds on a folder that exists, and a new one gets its mode from the umask, so
    // chmod sets 0700 in both cases.
    if (!QDir().mkpath(caminho) || ::chmod(QFile::encodeName(caminho).constData(), 0700) != 0) {
        *erro = QStringLiteral("pasta %1 não pôde ser criada").arg(caminho);
        return false;
    }
    return true;
}

// A value of the settings file written back so that it reads the same (quoted, escaped).
QString valorConfiguracao(const QString &valor)
{
    QString v = valor;
    // Backslashes go first: the other order would double the ones added for the quotes. A value
    // a"b comes out as "a\"b".
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    v.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

// The replay's label printer: takes every job and answers a status request as a ready printer.
class TImpressora : public QObject {
public:
    bool Escuta(QString *erro)
    {
        // Port 0 lets the system pick a free port, so Porta() has a usable value once this has
        // succeeded.
        if (!FServidor.listen(QHostAddress::LocalHost, 0)) {
            *erro = FServidor.errorString();
            return false;
        }
        connect(&FServidor, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = FServidor.nextPendingConnection()) {
                // One connection counts as one job, whatever it sends.
                ++FTrabalhos;
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    // readAll also empties the buffer of a job that asks nothing. The reply's
                    // literals are split after \x02 because a hex escape would take the digits
                    // that follow as part of itself.
                    if (s->readAll().contains("~HS"))
                        s->write("\x02" "030,0,0,1245,000,0,0,0,000,0,0,0\x03\r\n"
                                 "\x02" "001,0,0,0,1,2,6,0,00000000,1,000\x03\r\n"
                                 "\x02" "1234,0\x03\r\n");
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        return true;
    }
    quint16 Porta() const { return FServidor.serverPort(); }
    int Trabalhos() const { return FTrabalhos; }

private:
    QTcpServer FServidor;
    int FTrabalhos = 0;
};

// A serial device's feeder: a pseudo-terminal the station opens as the device's port.
struct TDispositivoSerial {
    QString porta; // the plant's name ("COM2")
    // The framing around a packet, from the recorded port record; Envia puts both ends back around
    // the recorded data.
    QString inicio;
    QString fim;
    sim::TtyOutput tty;
};

// One object serves one run: the counters and positions start at their defaults and are not reset.
class TRepeticao : public QObject {
public:
    explicit TRepeticao(const TOpcoesRepeticao &opcoes)
        : FOpcoes(opcoes)
    {
    }

    int Executa();

private:
    bool Prepara(QString *erro);
    bool PreparaBanco(QString *erro);
    bool EscreveArquivos(QString *erro);
    bool IniciaEstacao(QString *erro);
    void Passo();
    void Envia(const TRegistroLido &r);
    void LeGravacaoNova();
    void Termina(int codigo, const QString &motivo = QString());
    int Relata();

    TOpcoesRepeticao FOpcoes;
    QString FEstacao;
    qint64 FLinha = 0;
    // Prepara sets "serial" or "controlador"; PreparaBanco then replaces "controlador" with the
    // equipment name found in the database, which Passo uses to choose who connects to whom.
    QString FEquipamento;
    QList<TRegistroLido> FRegistros; // the replayed station's and line's
    struct TEntrada {
        TRegistroLido r;
        // How many outcomes were recorded before this input. For the sequence code, weight,
        // outcome, code the three inputs get 0, 0 and 1, so the second code waits for one outcome
        // in the replay.
        int desfechosAntes = 0;
    };
    QList<TEntrada> FEntradas;
    int FDesfechosGravados = 0;
    QString FBanco;
    // Set after CriaCopia succeeded. The removal in Executa depends on it, so a database named by
    // the user is not dropped.
    bool FCopiaCriada = false;
    QString FPasta;
    int FPortaControlador = 0;

    std::map<QString, std::unique_ptr<TDispositivoSerial>> FSeriais; // by recorded device ("leitor", "balanca")
    TImpressora FImpressora;
    QTcpServer FServidorControlador; // "Aplipack": the station connects to the controller
    // Null until the link stands, and for the whole run on a serial line.
    QTcpSocket *FSocketControlador = nullptr;
    QProcess FProcesso;

    // progress
    qsizetype FProxima = 0;
    bool FCicloIniciado = false;
    int FDesfechosAgora = 0;
    // Byte offset per file name, just past the last complete line taken.
    std::map<QString, qint64> FLidoAte; // the replay's recording files, read so far
    QByteArray FResto;
    // Restarted at each new outcome, so the waiting limit applies to one box and not to the whole
    // run.
    QElapsedTimer FDesdeProgresso;
    QElapsedTimer FRelogio;
    qint64 FAncoraMs = 0;   // the wall time (FRelogio) ...
    qint64 FAncoraUs = 0;   // ... that the recorded time FAncoraUs is replayed at
    qint64 FEnviadoMs = 0;  // when the last input was due (FRelogio)
    // Points into FEntradas, which must not change once Prepara has filled it.
    const TRegistroLido *FAnterior = nullptr;
    QTimer FTimer;
    // -1 while the replay runs; Termina sets 0 or 1, and any value from 0 up makes later ticks and
    // calls do nothing.
    int FCodigo = -1;
    QString FMotivo;
};

// Goes over the records twice: first to find the station and line, then to keep their records,
// queue the inputs and collect the serial ports. The checks at the end refuse what the later steps
// could not replay.
bool TRepeticao::Prepara(QString *erro)
{
    const TGravacaoLida lida = LeGravacao(FOpcoes.arquivos);
    for (const QString &aviso : lida.avisos)
        diz(QStringLiteral("aviso: ") + aviso);
    // the station and line of the first outcome: a recording of a screen whose operator changed
    // lines is replayed for that line
    for (const TRegistroLido &r : lida.registros) {
        if (r.tipo == kDesfecho) {
            FEstacao = r.estacao;
            FLinha = r.linha;
            break;
        }
    }
    // Without an outcome record both keep their defaults, and there would be nothing to compare.
    if (FEstacao.isEmpty() && FLinha == 0) {
        *erro = QStringLiteral("a gravação não tem nenhuma caixa com desfecho");
        return false;
    }
    for (const TRegistroLido &r : lida.registros) {
        if (r.estacao != FEstacao || r.linha != FLinha)
            continue;
        FRegistros << r;
        // The count grows as the records pass in order, so an input queued here takes the number
        // of outcomes that came before it.
        if (r.tipo == kDesfecho)
            ++FDesfechosGravados;
        else if (ehEntrada(r.tipo))
            FEntradas << TEntrada{r, FDesfechosGravados};
        else if (r.tipo == kPorta) {
            TCampos campos;
            InterpretaCampos(r.dados, campos);
            const QString dispositivo = Campo(campos, QStringLiteral("dispositivo"));
            // A device can have several port records. The entry is created at the first one and
            // overwritten by later ones, so the last port and framing hold for the whole replay.
            auto &d = FSeriais[dispositivo];
            if (!d)
                d = std::make_unique<TDispositivoSerial>();
            d->porta = Campo(campos, QStringLiteral("porta"));
            d->inicio = Campo(campos, QStringLiteral("inicio"));
            d->fim = Campo(campos, QStringLiteral("fim"));
        }
    }
    bool temControlador = false;
    for (const TEntrada &e : FEntradas) {
        if (e.r.tipo == kClpLeitura) {
            *erro = QStringLiteral("a repetição de uma linha de CLP ainda não está disponível");
            return false;
        }
        // One controller input is enough to treat the line as a controller line, even if serial
        // devices appear too.
        temControlador |= e.r.tipo == kControlador;
        // A device without a port record has no name for the port map. This check also guarantees
        // that Envia finds an entry in FSeriais for each reader or scale input.
        if ((e.r.tipo == kLeitor && !FSeriais.count(QStringLiteral("leitor")))
            || (e.r.tipo == kBalanca && !FSeriais.count(QStringLiteral("balanca")))) {
            *erro = QStringLiteral("a gravação não diz a porta do %1 (o início do ciclo não foi gravado)")
                        .arg(e.r.tipo == kLeitor ? QStringLiteral("leitor") : QStringLiteral("balança"));
            return false;
        }
    }
    FEquipamento = temControlador ? QStringLiteral("controlador") : QStringLiteral("serial");
    diz(QStringLiteral("Gravação: estação %1, linha %2, %3 caixas com desfecho, %4 entradas dos dispositivos.")
            .arg(FEstacao)
            .arg(FLinha)
            .arg(FDesfechosGravados)
            .arg(FEntradas.size()));
    return true;
}

// Settles FBanco, either the named database or a new copy, then matches the recorded kind of
// equipment with the line's entry there. It needs the station, line and equipment from Prepara.
bool TRepeticao::PreparaBanco(QString *erro)
{
    if (!FOpcoes.banco.isEmpty()) {
        FBanco = FOpcoes.banco;
        diz(QStringLiteral("Banco: %1, usado como está (nomeado com --banco).").arg(FBanco));
    } else {
        FBanco = FOpcoes.nomeCopia.isEmpty()
            ? QStringLiteral("tavro_repeticao_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"))
            : FOpcoes.nomeCopia;
        // One first character plus up to 62 more makes 63, PostgreSQL's limit for a name.
        // "copia_1" passes; "Copia" and "1copia" are refused.
        if (!QRegularExpression(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$")).match(FBanco).hasMatch()) {
            *erro = QStringLiteral("nome de banco inválido para a cópia: %1 (letras minúsculas, dígitos e _)").arg(FBanco);
            return false;
        }
        diz(QStringLiteral("Banco: cópia %1 de %2.").arg(FBanco, FOpcoes.modelo.isEmpty() ? FOpcoes.dump : FOpcoes.modelo));
        if (!CriaCopia(FBanco, FOpcoes.modelo, FOpcoes.dump, erro))
            return false;
        FCopiaCriada = true;
    }
    const QString equipamento = EquipamentoLinha(FBanco, FLinha, erro);
    // The error text is the failure signal here, so it must be empty on entry, as it is when
    // Executa calls.
    if (!erro->isEmpty())
        return false;
    if (FEquipamento == QLatin1String("controlador")) {
        if (equipamento != QLatin1String("Torfresma") && equipamento != QLatin1String("Aplipack")) {
            *erro = QStringLiteral("a linha %1 não tem controlador no banco %2 (\"%3\")").arg(FLinha).arg(FBanco, equipamento);
            return false;
        }
        FEquipamento = equipamento;
        // a port free on this machine now, for the station to listen on or connect to
        QTcpServer livre;
        if (!livre.listen(QHostAddress::LocalHost, 0)) {
            *erro = livre.errorString();
            return false;
        }
        FPortaControlador = livre.serverPort();
        // Closed again because the port is to be bound anew, by the station or by
        // FServidorControlador.
        livre.close();
        // Listening starts before the station does, so its connection can wait in the queue until
        // Passo takes it. A named database is left out, since it is refused below for a controller
        // line.
        if (FCopiaCriada && FEquipamento == QLatin1String("Aplipack")
            && !FServidorControlador.listen(QHostAddress::LocalHost, quint16(FPortaControlador))) {
            *erro = FServidorControlador.errorString();
            return false;
        }
    }
    // The port is still 0 here for a serial line.
    if (FCopiaCriada)
        return AjustaCopia(FBanco, FEstacao, FLinha, FPortaControlador, erro);
    if (FEquipamento != QLatin1String("serial")) {
        *erro = QStringLiteral("uma linha de controlador só é repetida numa cópia (--modelo ou --dump): o endereço do "
                               "controlador é trocado pelo da repetição");
        return false;
    }
    return true;
}

// Writes what the station reads at its start, so it must run before IniciaEstacao. The printer
// must already listen, because its port goes into the map.
bool TRepeticao::EscreveArquivos(QString *erro)
{
    // IniciaEstacao passes each of these folders to the station in an environment variable.
    for (const QString &sub : {QStringLiteral("gravacao"), QStringLiteral("diario"), QStringLiteral("estado"),
                               QStringLiteral("log"), QStringLiteral("runtime")})
        if (!criaPastaPrivada(FPasta + QLatin1Char('/') + sub, erro))
            return false;
    // the port map: the recorded ports to the feeders, every label port to the replay's printer
    QString mapa = QStringLiteral("[ports]\n");
    for (auto &[dispositivo, d] : FSeriais) {
        // The pseudo-terminal must be open before its path can be written, giving a map line such
        // as COM2=/dev/pts/5.
        if (!d->tty.openPty(erro))
            return false;
        mapa += QStringLiteral("%1=%2\n").arg(d->porta, d->tty.slavePath());
    }
    const QString impressora = QStringLiteral("tcp://127.0.0.1:%1").arg(FImpressora.Porta());
    mapa += QStringLiteral("%1=%2\n").arg(kPortaImpressoraRepeticao, impressora);
    // LPT1 to LPT8 share the one printer address, so labels for different ports end in the same
    // count.
    for (int n = 1; n <= 8; ++n)
        mapa += QStringLiteral("LPT%1=%2\n").arg(n).arg(impressora);
    QFile arquivoMapa(FPasta + QStringLiteral("/portas.ini"));
    if (!arquivoMapa.open(QIODevice::WriteOnly | QIODevice::Truncate) || arquivoMapa.write(mapa.toUtf8()) < 0) {
        *erro = arquivoMapa.fileName() + QStringLiteral(": ") + arquivoMapa.errorString();
        return false;
    }
    arquivoMapa.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // the settings as the user's, but for the database (which a settings file would otherwise
    // name over the replay's) and the recording (into the run folder)
    QHash<QString, QString> valores;
    try {
        const QString caminho = CaminhoConfiguracao();
        // A missing settings file is no error: the run then starts from an empty set. A file that
        // cannot be read throws, and the catch turns that into the error text.
        if (QFileInfo::exists(caminho))
            valores = LeArquivoConfiguracao(caminho);
    } catch (const std::exception &e) {
        *erro = QString::fromUtf8(e.what());
        return false;
    }
    valores.insert(QStringLiteral("database/database"), FBanco);
    // erase returns the next position, so the loop advances through it; incrementing an erased
    // iterator would be invalid.
    for (auto it = valores.begin(); it != valores.end();)
        it = it.key().startsWith(QLatin1String("recording/")) ? valores.erase(it) : std::next(it);
    // The hash has no useful order, so lines are grouped first and each section header is written
    // once. The key "a/b/c" becomes the line b/c in section [a].
    std::map<QString, QStringList> secoes;
    for (auto it = valores.cbegin(); it != valores.cend(); ++it)
        secoes[it.key().section(QLatin1Char('/'), 0, 0)]
            << it.key().section(QLatin1Char('/'), 1) + QStringLiteral(" = ") + valorConfiguracao(it.value());
    QString texto;
    for (const auto &[secao, linhas] : secoes)
        texto += QStringLiteral("[%1]\n%2\n").arg(secao, linhas.join(QLatin1Char('\n')));
    QFile configuracao(FPasta + QStringLiteral("/producao.conf"));
    // The permissions are narrowed between opening and writing, so no setting is in the file while
    // others could still read it.
    if (!configuracao.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || !configuracao.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || configuracao.write(texto.toUtf8()) < 0) {
        *erro = configuracao.fileName() + QStringLiteral(": ") + configuracao.errorString();
        return false;
    }
    return true;
}

// Starts the station with the user's environment, overriding the names set below so that it uses
// the replay's database, files and folders. The call returns once the process is up, not when its
// cycle runs; Passo waits for that.
bool TRepeticao::IniciaEstacao(QString *erro)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGDATABASE"), FBanco);
    env.insert(QStringLiteral("ClientName"), FEstacao);
    env.insert(QStringLiteral("TAVRO_SETTINGS"), FPasta + QStringLiteral("/producao.conf"));
    env.insert(QStringLiteral("TAVRO_PORT_MAP"), FPasta + QStringLiteral("/portas.ini"));
    env.insert(QStringLiteral("TAVRO_GRAVACAO"), FPasta + QStringLiteral("/gravacao"));
    env.insert(QStringLiteral("TAVRO_DIARIO"), FPasta + QStringLiteral("/diario"));
    env.insert(QStringLiteral("TAVRO_ESTADO"), FPasta + QStringLiteral("/estado"));
    env.insert(QStringLiteral("TAVRO_LOG"), FPasta + QStringLiteral("/log"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FPasta + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("JOURNAL_STREAM")); // the replay's log is its folder's, not the journal
    FProcesso.setProcessEnvironment(env);
    // Both output streams go to one file, so nothing has to drain a pipe while the replay runs.
    FProcesso.setProcessChannelMode(QProcess::MergedChannels);
    FProcesso.setStandardOutputFile(FPasta + QStringLiteral("/estacao.txt"));
    // The station program is expected beside this tool's own executable.
    const QString programa = QCoreApplication::applicationDirPath() + QStringLiteral("/tavro_erp");
    FProcesso.start(programa, {QStringLiteral("--sem-tela"), QStringLiteral("--linha"), QString::number(FLinha)});
    if (!FProcesso.waitForStarted(30000)) {
        *erro = programa + QStringLiteral(": ") + FProcesso.errorString();
        return false;
    }
    connect(&FProcesso, &QProcess::finished, this, [this](int codigo) {
        // Any exit during the replay ends it as failed, even with code 0. Once FCodigo is set the
        // reason already stored stands.
        if (FCodigo < 0)
            Termina(1, QStringLiteral("a estação terminou antes do fim da repetição (código %1; veja %2/estacao.txt)")
                           .arg(codigo)
                           .arg(FPasta));
    });
    return true;
}

// Follows the station's recording files as they grow, reading from the stored offset at each tick.
// It updates the two facts Passo depends on: whether the cycle has begun and how many outcomes
// there are.
void TRepeticao::LeGravacaoNova()
{
    const QDir pasta(FPasta + QStringLiteral("/gravacao"));
    for (const QString &nome : pasta.entryList({QStringLiteral("*.gravacao")}, QDir::Files, QDir::Name)) {
        QFile f(pasta.filePath(nome));
        // A file that cannot be opened now keeps its offset and is tried again at the next tick.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        qint64 &lido = FLidoAte[nome];
        if (!f.seek(lido))
            continue;
        const QByteArray novo = f.readAll();
        // Text after the last newline may be a line half written, so it stays for the next tick.
        // With "abc\nde" the newline is at 3, the offset grows by 4, and the next read begins at
        // "de".
        const qsizetype fim = novo.lastIndexOf('\n');
        if (fim < 0)
            continue;
        lido += fim + 1;
        for (const QByteArray &linha : novo.left(fim).split('\n')) {
            TRegistroGravado r;
            if (!InterpretaRegistro(linha, r))
                continue;
            if (r.tipo == kDesfecho) {
                ++FDesfechosAgora;
                FDesdeProgresso.restart();
            } else if (r.tipo == kCiclo && r.dados == QLatin1String("inicio")) {
                FCicloIniciado = true;
            }
        }
    }
}

// Sends one input at once; the timing is Passo's. Latin-1 turns a character up to 255 into the
// single byte of that value, so control characters pass unchanged. Controller data goes out as
// recorded, without added framing.
void TRepeticao::Envia(const TRegistroLido &r)
{
    if (r.tipo == kLeitor || r.tipo == kBalanca) {
        TDispositivoSerial &d = *FSeriais[r.tipo == kLeitor ? QStringLiteral("leitor") : QStringLiteral("balanca")];
        d.tty.write((d.inicio + r.dados + d.fim).toLatin1());
    } else if (r.tipo == kControlador && FSocketControlador) {
        FSocketControlador->write(r.dados.toLatin1());
    }
}

// One tick of the replay. Each early return leaves FProxima where it is, so the next tick looks at
// the same input again; nothing here waits for an outcome by blocking the event loop.
void TRepeticao::Passo()
{
    if (FCodigo >= 0)
        return;
    LeGravacaoNova();
    // Inputs are held until the station's own recording shows that its cycle began.
    if (!FCicloIniciado)
        return;
    // a controller's link first: the station listens ("Torfresma") or comes to us ("Aplipack")
    if (FEquipamento == QLatin1String("Torfresma") && !FSocketControlador) {
        auto *s = new QTcpSocket(this);
        s->connectToHost(QHostAddress::LocalHost, quint16(FPortaControlador));
        // A failed attempt drops this socket and the next tick makes a new one; the field is set
        // once the connection stands.
        if (!s->waitForConnected(1000)) {
            delete s;
            return;
        }
        FSocketControlador = s;
        connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); }); // its replies are in its recording
    }
    if (FEquipamento == QLatin1String("Aplipack") && !FSocketControlador) {
        FSocketControlador = FServidorControlador.nextPendingConnection();
        // Null means the station has not connected yet.
        if (!FSocketControlador)
            return;
        connect(FSocketControlador, &QTcpSocket::readyRead, FSocketControlador, [s = FSocketControlador] { s->readAll(); });
    }
    // Sends every input that is due in this tick, so several can go out together.
    while (FProxima < FEntradas.size()) {
        const TEntrada &e = FEntradas[FProxima];
        // the boxes the station had ended before this input came, ended here too
        if (FDesfechosAgora < e.desfechosAntes) {
            // The number in the message is the box being waited for: with 3 outcomes seen, it
            // names box 4. The cast widens the seconds before the multiplication.
            if (FDesdeProgresso.elapsed() > qint64(FOpcoes.esperaCaixaS) * 1000)
                Termina(1, QStringLiteral("a caixa %1 não teve desfecho em %2 s").arg(FDesfechosAgora + 1).arg(FOpcoes.esperaCaixaS));
            return;
        }
        // Box 0 stands for no box, so two inputs that both carry 0 are not taken as belonging
        // together.
        const bool mesmaCaixa = FAnterior && e.r.caixa != 0 && FAnterior->caixa == e.r.caixa;
        // FAnterior stays as it was, so the next gap is measured from the last input really sent.
        if (!FOpcoes.ritmoGravado && e.r.caixa == 0 && e.r.tipo == kBalanca) {
            ++FProxima; // a frame between boxes: no window reads it
            continue;
        }
        const qint64 agora = FRelogio.elapsed();
        qint64 quando = agora;
        if (FOpcoes.ritmoGravado) {
            if (!FAnterior) {
                FAncoraMs = agora;
                FAncoraUs = e.r.tempoUs;
            }
            // With the anchor at 200 ms for recorded time 5,000,000 us, an input recorded at
            // 5,250,000 us is due at 450 ms.
            quando = FAncoraMs + (e.r.tempoUs - FAncoraUs) / 1000;
            // a station slower than the recording: the pace goes on from here
            if (agora > quando + 1000) {
                // Without a new anchor the late inputs would follow in a burst. If one was due at
                // 4000 and it is now 5500, the next, recorded 300 ms later, becomes due at 5800
                // instead of 4300. Delays up to 1 s are caught up instead.
                FAncoraMs = agora;
                FAncoraUs = e.r.tempoUs;
                quando = agora;
            }
        } else if (mesmaCaixa) {
            // At the fast pace only gaps inside a box count. If the code went out at 1000 ms and
            // the first frame was recorded 3 s later, the limit of 50,000 us makes it due at 1050;
            // a frame 120 ms after that one is due at 1170.
            qint64 intervaloUs = e.r.tempoUs - FAnterior->tempoUs;
            // the code may have waited in the queue behind the box before; here the window opens
            // at once, so its first frame follows the code as a frame follows the window's start
            if (e.r.tipo == kBalanca && FAnterior->tipo != kBalanca)
                intervaloUs = qMin<qint64>(intervaloUs, 50000);
            quando = FEnviadoMs + intervaloUs / 1000;
        }
        if (agora < quando)
            return;
        // the gaps inside a box are kept from the time each was due, not from a late timer
        FEnviadoMs = FOpcoes.ritmoGravado || !mesmaCaixa ? agora : quando;
        Envia(e.r);
        FAnterior = &e.r;
        ++FProxima;
    }
    // All inputs are out by now; what remains is to wait for the last outcomes, under the same
    // limit per box.
    if (FDesfechosAgora >= FDesfechosGravados) {
        Termina(0);
        return;
    }
    if (FDesdeProgresso.elapsed() > qint64(FOpcoes.esperaCaixaS) * 1000)
        Termina(1, QStringLiteral("a caixa %1 não teve desfecho em %2 s").arg(FDesfechosAgora + 1).arg(FOpcoes.esperaCaixaS));
}

// The first call wins: a later one changes neither code nor reason. The code given to the event
// loop is not used further, since Executa returns what Relata decides.
void TRepeticao::Termina(int codigo, const QString &motivo)
{
    if (FCodigo >= 0)
        return;
    FCodigo = codigo;
    FMotivo = motivo;
    FTimer.stop();
    QCoreApplication::exit(codigo);
}

// Builds the report even for an interrupted run, from the outcomes there are, and then returns 1.
// A complete run gives 0 when no box differs and 2 otherwise.
int TRepeticao::Relata()
{
    // the station's recording is complete once it ended
    const TGravacaoLida agora = [&] {
        QStringList arquivos;
        const QDir pasta(FPasta + QStringLiteral("/gravacao"));
        for (const QString &nome : pasta.entryList({QStringLiteral("*.gravacao")}, QDir::Files, QDir::Name))
            arquivos << pasta.filePath(nome);
        return LeGravacao(arquivos);
    }();
    const TComparacao c = ComparaDesfechos(CaixasDaGravacao(FRegistros), CaixasDaGravacao(agora.registros));
    QStringList cabecalho;
    cabecalho << QStringLiteral("Repetição de %1").arg(FOpcoes.arquivos.join(QStringLiteral(", ")));
    cabecalho << QStringLiteral("Estação %1, linha %2 (%3), ritmo %4")
                     .arg(FEstacao)
                     .arg(FLinha)
                     .arg(FEquipamento, FOpcoes.ritmoGravado ? QStringLiteral("gravado") : QStringLiteral("rápido"));
    cabecalho << QStringLiteral("Banco: %1%2").arg(FBanco, FCopiaCriada ? QStringLiteral(" (cópia da repetição)") : QString());
    cabecalho << QStringLiteral("Pasta: %1 (gravação nova, diário, registro da estação)").arg(FPasta);
    cabecalho << QStringLiteral("Etiquetas recebidas pela impressora da repetição: %1").arg(FImpressora.Trabalhos());
    if (!FMotivo.isEmpty())
        cabecalho << QStringLiteral("Repetição interrompida: %1").arg(FMotivo);
    const QString texto = TextoRelatorio(c, cabecalho);
    QFile relatorio(FPasta + QStringLiteral("/relatorio.txt"));
    // The report goes to standard output as well, whether or not the file could be opened.
    if (relatorio.open(QIODevice::WriteOnly | QIODevice::Truncate))
        relatorio.write(texto.toUtf8());
    QTextStream(stdout) << texto;
    if (FCodigo != 0)
        return 1;
    return c.diferentes == 0 ? 0 : 2;
}

// Runs the whole replay and cleans up after it, whichever way it ends. The returned code is the
// tool's result.
int TRepeticao::Executa()
{
    QString erro;
    FPasta = FOpcoes.pasta.isEmpty()
        ? QDir::current().absoluteFilePath(QStringLiteral("repeticao-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")))
        : QDir(FOpcoes.pasta).absolutePath();
    // The first failing step stops the chain and leaves its text in erro. Prepara comes first, so
    // an unusable recording creates neither a folder nor a database.
    if (!Prepara(&erro) || !criaPastaPrivada(FPasta, &erro) || !FImpressora.Escuta(&erro) || !PreparaBanco(&erro)
        || !EscreveArquivos(&erro) || !IniciaEstacao(&erro)) {
        // Printed before the removal, which receives the same string for its own error.
        diz(QStringLiteral("Repetição não executada: ") + erro);
        if (FCopiaCriada && FOpcoes.removeCopia)
            RemoveCopia(FBanco, &erro);
        return 1;
    }
    // The clocks start after the station process does, so the time spent on copying the database
    // does not count towards the first box's limit.
    FRelogio.start();
    FDesdeProgresso.start();
    connect(&FTimer, &QTimer::timeout, this, &TRepeticao::Passo);
    // The tick sets the precision: an input may leave a few milliseconds after it was due.
    FTimer.start(5);
    QCoreApplication::exec();

    // the station ends its cycle on SIGTERM and writes its last records
    disconnect(&FProcesso, nullptr, this, nullptr);
    // The exit handler was disconnected just above, so this wanted end is not reported as a
    // failure. The process must be gone before Relata reads its files; one that ignores the
    // request for 30 s is killed.
    if (FProcesso.state() != QProcess::NotRunning) {
        FProcesso.terminate();
        if (!FProcesso.waitForFinished(30000)) {
            FProcesso.kill();
            FProcesso.waitForFinished(5000);
        }
    }
    const int codigo = Relata();
    // A copy that cannot be removed gives a message but leaves the replay's result as it is.
    if (FCopiaCriada && FOpcoes.removeCopia && !RemoveCopia(FBanco, &erro))
        diz(QStringLiteral("A cópia %1 não foi removida: %2").arg(FBanco, erro));
    return codigo;
}

} // namespace

// Needs an existing QCoreApplication, because the run uses its event loop and its program folder.
int ExecutaRepeticao(const TOpcoesRepeticao &opcoes)
{
    TRepeticao repeticao(opcoes);
    return repeticao.Executa();
}

} // namespace tavro::gravacao
