#include "peripherals/advertencia.h"

#include "peripherals/log.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

#include <mutex>

namespace tavro {

namespace {

void caixaModal(const QString &texto, const QString &titulo)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    // no widgets in this process, or nobody to answer (the host runs the station unattended):
    // the log line is all there is
    if (!app || qEnvironmentVariableIntValue("TAVRO_SEM_OPERADOR") == 1)
        return;
    QString linhas = texto;
    linhas.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    auto mostra = [linhas, titulo] {
        // on the heap: whatever closes the application's windows while the box waits ends it
        // without freeing it twice
        QPointer<QMessageBox> caixa = new QMessageBox(QMessageBox::Warning, titulo, linhas, QMessageBox::Ok);
        caixa->setAttribute(Qt::WA_DeleteOnClose);
        caixa->exec();
    };
    if (QThread::currentThread() == app->thread())
        mostra();
    else
        QMetaObject::invokeMethod(app, mostra, Qt::BlockingQueuedConnection);
}

// Guards FExibicao: replaced by tests on the UI thread, read by whoever shows a warning.
std::mutex FMutexExibicao;
ExibicaoAdvertencia FExibicao;

} // namespace

void ExibeAdvertencia(const QString &texto, const QString &titulo)
{
    qCWarning(peripherals::lcSerial, "advertência ao operador: %s",
              qUtf8Printable(peripherals::textoParaRegistro(texto, 300)));
    ExibicaoAdvertencia exibicao;
    {
        std::lock_guard trava(FMutexExibicao);
        exibicao = FExibicao;
    }
    if (exibicao)
        exibicao(texto, titulo);
    else
        caixaModal(texto, titulo);
}

ExibicaoAdvertencia DefineExibicaoAdvertencia(ExibicaoAdvertencia exibicao)
{
    std::lock_guard trava(FMutexExibicao);
    std::swap(FExibicao, exibicao);
    return exibicao;
}

} // namespace tavro
