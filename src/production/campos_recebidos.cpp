/*
 * Hands field texts, codes and control flags from the threads that receive them to the thread that
 * processes them, with FMutex guarding the shared state. Writers change the state, advance
 * FGeracao and signal FAlterado; a consumer notes Geracao(), looks at the data, then sleeps in
 * Aguarda() until the number moves. A code is entered in the journal, when one is set, before it
 * is queued; TomaCodigo() then marks it as in hand until LiberaCodigo(). The recorder sits behind
 * its own mutex, so recording does not compete for the data lock.
 */
#include "production/campos_recebidos.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tavro {

QString TCamposRecebidos::Le(Campo campo) const
{
    std::lock_guard trava(FMutex);
    return FTextos.at(campo);
}

// The generation advances even when the text is the same as before, so a repeated value still
// wakes the waiter.
void TCamposRecebidos::Grava(Campo campo, const QString &texto)
{
    {
        std::lock_guard trava(FMutex);
        FTextos.at(campo) = texto;
        ++FGeracao;
    }
    FAlterado.notify_all();
}

void TCamposRecebidos::Acrescenta(Campo campo, const QString &texto, int limite)
{
    {
        std::lock_guard trava(FMutex);
        QString &atual = FTextos.at(campo);
        atual += texto;
        // Keeps the newest characters: with limite 10 and 12 characters held, the first 2 go. A
        // negative limite means no bound, and 0 leaves the field empty.
        if (limite >= 0 && atual.size() > limite)
            atual.remove(0, atual.size() - limite);
        ++FGeracao;
    }
    FAlterado.notify_all();
}

// Reading and clearing share one lock, so text appended by another thread lands either in this
// result or in the next one.
QString TCamposRecebidos::Toma(Campo campo)
{
    std::lock_guard trava(FMutex);
    return std::exchange(FTextos.at(campo), QString());
}

bool TCamposRecebidos::EnfileiraCodigo(const QString &codigo, quint64 *seqCodigo)
{
    bool aceito = false;
    {
        std::lock_guard trava(FMutex);
        // A full queue refuses the code before the journal sees it, so it is only counted, not
        // kept.
        if (static_cast<int>(FCodigos.size()) < kLimiteCodigos) {
            quint64 seq = 0;
            if (!FDiario || FDiario->Recebido(QStringLiteral("leitor"), codigo, &seq)) {
                FCodigos.emplace_back(codigo, seq);
                if (seqCodigo)
                    *seqCodigo = seq;
                aceito = true;
            } else {
                GuardaNaoGuardado(QStringLiteral("leitor"), codigo);
            }
        } else {
            ++FCodigosDescartados;
        }
        // Advanced for refused codes too, so the consumer wakes to collect the discards and the
        // journal's failure.
        ++FGeracao;
    }
    FAlterado.notify_all();
    return aceito;
}

bool TCamposRecebidos::TomaCodigo(QString &codigo, quint64 *seq)
{
    std::lock_guard trava(FMutex);
    if (FCodigos.empty())
        return false;
    codigo = std::move(FCodigos.front().first);
    if (seq)
        *seq = FCodigos.front().second;
    // Moved from queue to in hand under the same lock, or AbertosForaDaFila() could report it as
    // belonging to neither. Sequence 0 means the code has no journal entry.
    if (FCodigos.front().second != 0)
        FEmMaos.insert(FCodigos.front().second);
    FCodigos.pop_front();
    return true;
}

// Journals a text that does not pass through the queue. Without a journal it succeeds with *seq =
// 0; on success the entry is in hand and the caller must end it with LiberaCodigo().
bool TCamposRecebidos::DiarioRecebido(const QString &fonte, const QString &texto, quint64 *seq)
{
    {
        std::lock_guard trava(FMutex);
        *seq = 0;
        if (!FDiario)
            return true;
        if (FDiario->Recebido(fonte, texto, seq)) {
            FEmMaos.insert(*seq);
            return true;
        }
        GuardaNaoGuardado(fonte, texto);
        ++FGeracao;
    }
    // the reading thread learns of the fault at once
    FAlterado.notify_all();
    return false;
}

// The caller must already hold FMutex. Past kLimiteCodigos entries only the count grows.
void TCamposRecebidos::GuardaNaoGuardado(const QString &fonte, const QString &texto)
{
    if (FNaoGuardados.size() < kLimiteCodigos)
        FNaoGuardados.append({fonte, texto});
    else
        ++FNaoGuardadosDescartados;
}

void TCamposRecebidos::VerificaDiario() const
{
    // Diario() releases FMutex before Falha() runs, and the shared pointer keeps the journal alive
    // if it is replaced meanwhile.
    const std::shared_ptr<TDiarioCodigos> diario = Diario();
    if (const QString falha = diario ? diario->Falha() : QString(); !falha.isEmpty())
        throw std::runtime_error(falha.toStdString());
}

QList<TCamposRecebidos::TNaoGuardado> TCamposRecebidos::TomaNaoGuardados(quint64 *descartados)
{
    std::lock_guard trava(FMutex);
    *descartados = std::exchange(FNaoGuardadosDescartados, 0);
    return std::exchange(FNaoGuardados, {});
}

// An entry still open in the journal shows up in AbertosForaDaFila() from here on; an unknown
// number is ignored.
void TCamposRecebidos::LiberaCodigo(quint64 seq)
{
    std::lock_guard trava(FMutex);
    FEmMaos.erase(seq);
}

void TCamposRecebidos::DefineDiario(std::shared_ptr<TDiarioCodigos> diario)
{
    std::lock_guard trava(FMutex);
    FDiario = std::move(diario);
}

std::shared_ptr<TDiarioCodigos> TCamposRecebidos::Diario() const
{
    std::lock_guard trava(FMutex);
    return FDiario;
}

QList<TDiarioCodigos::TAberto> TCamposRecebidos::AbertosForaDaFila() const
{
    std::lock_guard trava(FMutex);
    QList<TDiarioCodigos::TAberto> abertos = FDiario ? FDiario->Abertos() : QList<TDiarioCodigos::TAberto>();
    abertos.removeIf([this](const TDiarioCodigos::TAberto &a) {
        return FEmMaos.count(a.seq) > 0
               || std::any_of(FCodigos.cbegin(), FCodigos.cend(), [&a](const auto &c) { return c.second == a.seq; });
    });
    return abertos;
}

int TCamposRecebidos::CodigosPendentes() const
{
    std::lock_guard trava(FMutex);
    return static_cast<int>(FCodigos.size());
}

quint64 TCamposRecebidos::TomaCodigosDescartados()
{
    std::lock_guard trava(FMutex);
    return std::exchange(FCodigosDescartados, 0);
}

quint64 TCamposRecebidos::Geracao() const
{
    std::lock_guard trava(FMutex);
    return FGeracao;
}

void TCamposRecebidos::Aguarda(quint64 vista, std::chrono::microseconds prazo) const
{
    std::unique_lock trava(FMutex);
    // Returns at once if something changed after `vista` was read, so a signal sent before the
    // wait is not lost. A timeout looks the same to the caller.
    FAlterado.wait_for(trava, prazo, [this, vista] { return FGeracao != vista; });
}

void TCamposRecebidos::Acorda()
{
    {
        std::lock_guard trava(FMutex);
        // Without a new generation the predicate would send the woken thread back to sleep.
        ++FGeracao;
    }
    FAlterado.notify_all();
}

bool TCamposRecebidos::ErroThread() const
{
    std::lock_guard trava(FMutex);
    return FErroThread;
}

// Leaves FGeracao alone, so a waiting thread sees the flag only after its deadline or another
// change.
void TCamposRecebidos::DefineErroThread(bool valor)
{
    std::lock_guard trava(FMutex);
    FErroThread = valor;
}

bool TCamposRecebidos::ReiniciaThread() const
{
    std::lock_guard trava(FMutex);
    return FReiniciaThread;
}

void TCamposRecebidos::DefineReiniciaThread(bool valor)
{
    std::lock_guard trava(FMutex);
    FReiniciaThread = valor;
}

bool TCamposRecebidos::ReiniciaMarcado() const
{
    std::lock_guard trava(FMutex);
    return FReiniciaMarcado;
}

void TCamposRecebidos::DefineReiniciaMarcado(bool valor)
{
    std::lock_guard trava(FMutex);
    FReiniciaMarcado = valor;
}

void TCamposRecebidos::DefineGravador(std::shared_ptr<gravacao::TGravadorLinha> gravador)
{
    std::lock_guard trava(FMutexGravador);
    FGravador = std::move(gravador);
}

std::shared_ptr<gravacao::TGravadorLinha> TCamposRecebidos::Gravador() const
{
    std::lock_guard trava(FMutexGravador);
    return FGravador;
}

void TCamposRecebidos::Registra(const char *tipo, const QString &dados) const
{
    if (const auto gravador = Gravador())
        gravador->Registra(tipo, dados);
}

void TCamposRecebidos::Registra(const char *tipo, quint64 caixa, const QString &dados) const
{
    if (const auto gravador = Gravador())
        gravador->Registra(tipo, caixa, dados);
}

void TCamposRecebidos::DefineCaixaGravacao(quint64 caixa) const
{
    if (const auto gravador = Gravador())
        gravador->DefineCaixa(caixa);
}

} // namespace tavro
