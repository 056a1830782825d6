#pragma once

// What a reading thread is built from: the chosen line and the rows the station read for it (the
// plant's parameters, the station's peripheral parameters, the line's process), the station's
// name and the chain of rules its items go through. The thread copies them when it is created;
// the screen fills them from what the operator chose, a station without a screen reads them for
// its line (CarregaContextoCiclo).
//
// Threads: the reads run on the calling thread's connection (the UI thread's).

#include "production/consultas_producao.h"
#include "rules/cadeia_item.h"

#include <QList>
#include <QString>

#include <stdexcept>

namespace tavro {

// The line asked for is not one this station may run.
class TLinhaInvalida : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TContextoCiclo {
    TLinhaConsulta linha;              // the line's row of Q_Empresa
    TLinhaConsulta parametros;         // Q_Parametros of the line's company
    TLinhaConsulta parametrosProducao; // Q_ParametrosProducao of the company and station
    TLinhaConsulta processo;           // Q_Processo's first row for the line
    QString nomeEstacao;
    TCadeiaItem cadeia;
};

// The lines a station may run (Q_Empresa: "TODAS" first).
QList<TLinhaConsulta> LeLinhas();
TLinhaConsulta LeParametrosPlanta(qint64 codigoEmpresa);
TLinhaConsulta LeParametrosProducao(qint64 codigoEmpresa, const QString &nomeEstacao);
QList<TLinhaConsulta> LeProcessos(qint64 idLinha);

// The context of line `idLinha` for station `nomeEstacao`. Raises TLinhaInvalida naming the
// line when it is not one this station may run (not active, not automated, not the login's, or
// the pseudo-line of every line).
TContextoCiclo CarregaContextoCiclo(qint64 idLinha, const QString &nomeEstacao, const TCadeiaItem &cadeia);

} // namespace tavro
