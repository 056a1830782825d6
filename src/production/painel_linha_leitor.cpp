/*
 * Serves one board request at a time: refreshes the day's totals, settles which refusal code to
 * list, and sends both out as one snapshot. The listed rows are cached between requests under
 * their code and count. A database failure becomes the signal's text, and the snapshot then
 * carries what the members still hold.
 */
#include "production/painel_linha_leitor.h"

#include "db/connection_registry.h"
#include "db/database_error.h"
#include "production/log.h"

#include <QThread>

namespace tavro {

using production::lcProducao;

TLeitorPainel::TLeitorPainel(const QDate &dia, qint64 idLinhaProducao, const QString &alias)
    : FDados(alias)
    , FDia(dia)
    , FIdLinha(idLinhaProducao)
{
    qRegisterMetaType<tavro::TFotoPainel>();
}

TLeitorPainel::~TLeitorPainel()
{
    // deleted on its own thread as that thread ends: its connection goes with it, in order
    if (thread() == QThread::currentThread())
        db::ConnectionRegistry::releaseThreadConnections();
}

void TLeitorPainel::Le(bool completo, const QString &codigo, bool releCodigo)
{
    QString erro;
    try {
        if (!FAberto) {
            FDados.Abre(FDia, FIdLinha);
            // Set only once Abre returns, so a failed first read is tried again as a first read.
            FAberto = true;
            completo = false; // just read whole
        } else if (completo) {
            FDados.Recarrega();
        } else {
            FDados.Atualiza();
        }
        const QList<TCodigoPainel> pareto = FDados.Pareto();
        QString listado = codigo;
        // Codes seen only the day before sort last with a count of 0, so a first bar of 0 means no
        // refusals today and nothing is listed.
        if (listado.isEmpty() && !pareto.isEmpty() && pareto.first().quantidade > 0)
            listado = pareto.first().codigo;
        int contagem = 0;
        for (const TCodigoPainel &c : pareto)
            if (c.codigo == listado)
                contagem = c.quantidade;
        if (listado.isEmpty()) {
            FCaixasCodigo.clear();
            FCodigoLido.clear();
        } else if (releCodigo || completo || listado != FCodigoLido || contagem != FContagemLida) {
            // With 7 rows read, an eighth refusal makes the counts differ and lands here. The code
            // and count are stored after the query, so if it throws, the next request still sees
            // the difference.
            FCaixasCodigo = FDados.CaixasDoCodigo(listado);
            FCodigoLido = listado;
            FContagemLida = contagem;
        }
    } catch (const std::exception &e) {
        // what was read before stays; the next request tries again
        erro = QString::fromUtf8(e.what());
        qCWarning(lcProducao, "painel da linha %lld: %s", static_cast<long long>(FIdLinha), e.what());
    }
    TFotoPainel foto = FDados.Foto();
    foto.dia = FDia;
    foto.idLinha = FIdLinha;
    // The code actually read, not the one asked for, so the label matches the attached rows after
    // a failure too.
    foto.codigo = FCodigoLido;
    foto.caixasCodigo = FCaixasCodigo;
    emit Lido(foto, erro);
}

} // namespace tavro
