/*
 * Shares a given width between a grid's columns: spare room goes to one column, a shortfall is
 * taken from two columns in turn, and the others keep what they asked for.
 */
#include "production/larguras_grade.h"

#include <algorithm>
#include <numeric>

namespace tavro {

QList<int> DistribuiLarguras(int disponivel, const QList<int> &necessarias, int mensagem, int cede, int minimo)
{
    QList<int> larguras = necessarias;
    if (mensagem < 0 || mensagem >= larguras.size())
        return larguras;
    const int total = std::accumulate(larguras.cbegin(), larguras.cend(), 0);
    if (total <= disponivel) {
        larguras[mensagem] += disponivel - total;
        return larguras;
    }
    int falta = total - disponivel;
    for (const int coluna : {cede, mensagem}) {
        if (coluna < 0 || coluna >= larguras.size() || falta <= 0)
            continue;
        // Needs of 100, 300 and 200 in 500 pixels with a minimum of 150 are 100 short, so a `cede`
        // of 300 drops to 200. A column already under the minimum gives 0 instead of growing.
        const int cedido = std::clamp(larguras.at(coluna) - minimo, 0, falta);
        larguras[coluna] -= cedido;
        falta -= cedido;
    }
    return larguras;
}

} // namespace tavro
