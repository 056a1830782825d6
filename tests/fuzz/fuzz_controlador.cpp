// libFuzzer target: a line controller's stream through the message cutter, each message through
// the new-box recognition and the fixed-layout reader. The first bytes choose the layout and the
// size of the socket reads; the rest is the stream. Checked: no message holds a terminator or
// passes the size bound, the waiting text stays bounded, a message read without error gives an
// item string of the layout (its pre-label id in positions 10-19, "%" after the pieces, "g" at
// the end), and no error text holds a control character (it is stored and shown as it is).

#include "peripherals/montador_mensagens.h"
#include "production/mensagem_controlador.h"

#include <QLocale>

#include <cstdint>
#include <cstdlib>

namespace {

void verifica(bool condicao)
{
    if (!condicao)
        std::abort();
}

bool temControle(const QString &texto)
{
    for (const QChar c : texto)
        if (c.unicode() < 0x20)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using tavro::peripherals::TLeiauteMensagem;
    using tavro::peripherals::TMontadorMensagens;
    if (size < 2)
        return 0;
    static const QLocale formatos[] = {QLocale::c(), QLocale(QLocale::Portuguese, QLocale::Brazil)};
    const TLeiauteMensagem leiaute = data[0] % 2 ? TLeiauteMensagem::Fixo25 : TLeiauteMensagem::ItemCompleto;
    const qsizetype pedaco = data[1] % 40 + 1;
    const QLocale &formato = formatos[data[1] % 2];
    const QByteArray fluxo(reinterpret_cast<const char *>(data + 2), static_cast<qsizetype>(size - 2));

    TMontadorMensagens montador(leiaute);
    QString controle;
    qint64 agora = 0;
    for (qsizetype i = 0; i < fluxo.size(); i += pedaco) {
        agora += (static_cast<unsigned char>(fluxo.at(i)) % 4 == 0) ? TMontadorMensagens::kPrazoFragmentoMs + 1 : 10;
        const auto r = montador.Recebe(fluxo.mid(i, pedaco), agora);
        verifica(montador.Pendente().size() <= TMontadorMensagens::kTamanhoMaximo);
        for (const QString &m : r.mensagens) {
            verifica(!m.contains(QLatin1Char('\r')) && !m.contains(QLatin1Char('\n')));
            verifica(m.size() <= TMontadorMensagens::kTamanhoMaximo);
            if (!tavro::MensagemNova(m, controle)) {
                verifica(m.trimmed().isEmpty() || m.trimmed() == controle);
                continue;
            }
            controle = m.trimmed();
            verifica(!tavro::MensagemNova(m, controle));

            const QString erroItem = tavro::ErroMensagemTorfresma(controle);
            verifica(!temControle(erroItem));

            const tavro::TMensagemAplipack a = tavro::LeMensagemAplipack(m, formato);
            verifica(!temControle(a.vERRO));
            if (!a.vERRO.isEmpty())
                continue;
            verifica(m.size() >= 25);
            const QString item = tavro::MontaItemAplipack(a, 4711);
            verifica(item.mid(9, 10) == QStringLiteral("0000004711"));
            verifica(item.at(24) == QLatin1Char('%'));
            verifica(item.endsWith(QLatin1Char('g')));
            verifica(!temControle(item));
        }
    }
    return 0;
}
