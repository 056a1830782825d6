#include "host/datamodule_library.h"

#include "db/connection_pool.h"
#include "db/connection_registry.h"
#include "db/database_error.h"
#include "db/query.h"
#include "db/u_tavro.h"
#include "host/sessao.h"
#include "ui/idioma.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>
#include <QTranslator>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcHost, "station.host")

namespace tavro {

TDataModule_Library *DataModule_Library = nullptr;

using db::ConnectionRegistry;
using db::DatabaseError;
using db::Query;

namespace {

QString pastaDoPrograma()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

// The grid suite's translation file: one [section] per language, "name=text" lines.
// Returns the sections in file order.
QList<QPair<QString, QHash<QString, QString>>> leArquivoTraducao(const QString &caminho)
{
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error(QStringLiteral("Não foi possível ler %1: %2")
                                     .arg(caminho, arquivo.errorString())
                                     .toStdString());
    QList<QPair<QString, QHash<QString, QString>>> idiomas;
    while (!arquivo.atEnd()) {
        const QString linha = QString::fromUtf8(arquivo.readLine()).trimmed();
        if (linha.isEmpty() || linha.startsWith(QLatin1Char(';')))
            continue;
        if (linha.startsWith(QLatin1Char('[')) && linha.endsWith(QLatin1Char(']'))) {
            idiomas.append({linha.mid(1, linha.size() - 2), {}});
            continue;
        }
        const qsizetype igual = linha.indexOf(QLatin1Char('='));
        if (igual > 0 && !idiomas.isEmpty())
            idiomas.last().second.insert(linha.left(igual).trimmed(), linha.mid(igual + 1));
    }
    return idiomas;
}

// Answers the widget toolkit's own texts from the translation file. The toolkit's classes name
// their contexts with a leading Q; the program's contexts are its own classes and are left to
// the language's translation.
class TLocalizadorComponente : public QTranslator {
public:
    explicit TLocalizadorComponente(const TDataModule_Library &modulo)
        : FModulo(modulo)
    {
    }
    bool isEmpty() const override { return false; }
    QString translate(const char *contexto, const char *texto, const char * /*desambiguacao*/ = nullptr,
                      int /*n*/ = -1) const override
    {
        if (!contexto || contexto[0] != 'Q' || !texto)
            return QString();
        return FModulo.TraducaoComponente(QString::fromUtf8(texto));
    }

private:
    const TDataModule_Library &FModulo;
};

} // namespace

TDataModule_Library::TDataModule_Library(const QString &pastaExecutavel, QObject *parent)
    : QObject(parent)
    , FConfiguracao(ConfiguracaoBanco::carrega())
    , FThreadPrincipal(QThread::currentThread())
{
    FParams = {
        QStringLiteral("SERVER NAME=") + FConfiguracao.serverName,
        QStringLiteral("NET PROTOCOL=TNS"),
        QStringLiteral("OPEN MODE=READ/WRITE"),
        QStringLiteral("SCHEMA CACHE SIZE=8"),
        QStringLiteral("LANGDRIVER=BLLT1PT0"),
        QStringLiteral("SQLQRYMODE=SERVER"),
        QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
        QStringLiteral("SCHEMA CACHE TIME=-1"),
        QStringLiteral("MAX ROWS=-1"),
        QStringLiteral("BATCH COUNT=200"),
        QStringLiteral("ENABLE SCHEMA CACHE=FALSE"),
        QStringLiteral("SCHEMA CACHE DIR="),
        QStringLiteral("ENABLE BCD=FALSE"),
        QStringLiteral("ENABLE INTEGERS=FALSE"),
        QStringLiteral("LIST SYNONYMS=NONE"),
        QStringLiteral("ROWSET SIZE=20"),
        QStringLiteral("BLOBS TO CACHE=6144"),
        QStringLiteral("BLOB SIZE=8192"),
        QStringLiteral("USER NAME=") + FConfiguracao.userName,
        QStringLiteral("PASSWORD=") + FConfiguracao.password,
        QStringLiteral("DEFAULT COMPANY=1"),
    };

    QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), kConnectionName);
    configuraConexaoPropria();
    ConnectionRegistry::instance().registerAlias(
        db::kDataBase, kConnectionName, ConnectionRegistry::Ownership::Own,
        [this](QSqlDatabase &db, const QString &alias) { Database1AfterConnect(db, alias); });

    try {
        DataModuleCreate(pastaExecutavel.isEmpty() ? pastaDoPrograma() : pastaExecutavel);
    } catch (...) {
        // No destructor runs for a module that failed to be created: undo the registration,
        // whose set-up step refers to this object.
        ConnectionRegistry::instance().unregisterAlias(db::kDataBase);
        QSqlDatabase::removeDatabase(kConnectionName);
        throw;
    }
}

TDataModule_Library::~TDataModule_Library()
{
    // the language's translation is the library's: it goes with the module
    if (ui::IdiomaAtivo() != ui::kIdiomaPortugues)
        ui::DefineIdioma(ui::kIdiomaPortugues);
    if (FLocalizador)
        QCoreApplication::removeTranslator(FLocalizador.get());
    ConnectionRegistry::instance().unregisterAlias(db::kDataBase);
    {
        QSqlDatabase db = QSqlDatabase::database(kConnectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(kConnectionName);
}

void TDataModule_Library::DataModuleCreate(const QString &pastaExecutavel)
{
    const QString caminho = pastaExecutavel + QLatin1Char('/') + kTraducaoArquivo;
    if (!QFileInfo::exists(caminho))
        return;
    const auto idiomas = leArquivoTraducao(caminho);
    if (idiomas.isEmpty())
        return;
    // The language at position 1 of the file, clamped to the languages it holds.
    const qsizetype posicao = std::min<qsizetype>(1, idiomas.size() - 1);
    FTraducoes = idiomas.at(posicao).second;
    FLocalizadorAtivo = true;
    // Installed before any language: the language's translation, installed later, is asked first
    // and knows only the program's own texts.
    FLocalizador = std::make_unique<TLocalizadorComponente>(*this);
    if (QCoreApplication::instance())
        QCoreApplication::installTranslator(FLocalizador.get());
}

QSqlDatabase TDataModule_Library::Database1()
{
    return ConnectionRegistry::instance().database(db::kDataBase);
}

QStringList TDataModule_Library::Params() const
{
    return FParams;
}

void TDataModule_Library::SetParams(const QStringList &params)
{
    FParams = params;
    configuraConexaoPropria();
}

QString TDataModule_Library::Parametro(const QString &nome) const
{
    for (const QString &linha : FParams) {
        const qsizetype igual = linha.indexOf(QLatin1Char('='));
        if (igual >= 0 && linha.left(igual).compare(nome, Qt::CaseInsensitive) == 0)
            return linha.mid(igual + 1);
    }
    return QString();
}

void TDataModule_Library::configuraConexaoPropria()
{
    // Only what means something to PostgreSQL is applied; the rest stays a parameter. Empty
    // values leave the choice to libpq (environment, service file, ~/.pgpass).
    QSqlDatabase db = QSqlDatabase::database(kConnectionName, false);
    const QString servico = Parametro(QStringLiteral("SERVER NAME")).trimmed();
    db.setConnectOptions(OpcoesConexao(servico, FConfiguracao.limiteLigacao, FConfiguracao.opcoesSeguranca()));
    db.setDatabaseName(FConfiguracao.databaseName);
    const QString usuario = Parametro(QStringLiteral("USER NAME")).trimmed();
    QString senha = Parametro(QStringLiteral("PASSWORD"));
    // The host's parameters carry no password (it would sit in the session table in clear):
    // the configured one still serves the configured account.
    if (senha.isEmpty() && (usuario.isEmpty() || usuario == FConfiguracao.userName))
        senha = FConfiguracao.password;
    db.setUserName(usuario);
    db.setPassword(senha);
}

double TDataModule_Library::empresaPadrao() const
{
    bool ok = false;
    const double empresa = Parametro(QStringLiteral("DEFAULT COMPANY")).trimmed().toDouble(&ok);
    return ok ? empresa : 1.0;
}

void TDataModule_Library::Database1AfterConnect(QSqlDatabase &db, const QString &alias)
{
    double empresa = empresaPadrao();
    const bool threadPrincipal = QThread::currentThread() == FThreadPrincipal;
    if (!threadPrincipal) {
        // A worker's clone follows the company of the UI thread's session.
        std::lock_guard lock(FMutexEmpresa);
        if (FEmpresaSessao)
            empresa = *FEmpresaSessao;
    }
    PreparaSessao(db, alias, FConfiguracao, empresa);
    if (threadPrincipal) {
        std::lock_guard lock(FMutexEmpresa);
        FEmpresaSessao = empresa;
    }
}

void TDataModule_Library::SetEmpresa(double codigoEmpresa)
{
    Query q;
    q.prepare(QStringLiteral("SELECT pkg_tavro.set_empresa(:empresa)"));
    q.bind(QStringLiteral("empresa"), codigoEmpresa);
    q.exec();
    if (QThread::currentThread() == FThreadPrincipal) {
        {
            std::lock_guard lock(FMutexEmpresa);
            FEmpresaSessao = codigoEmpresa;
        }
        // ready connections of worker threads still carry the old company
        db::DiscardPooledConnections(db::kDataBase);
    }
}

void TDataModule_Library::AdotaSessao(const QString &conexaoHost)
{
    {
        const QSqlDatabase host = QSqlDatabase::database(conexaoHost, false);
        if (!host.isValid())
            throw DatabaseError(db::kDataBase, QString(),
                                QStringLiteral("A conexão %1 do programa principal não existe").arg(conexaoHost));
        if (!host.isOpen())
            throw DatabaseError(db::kDataBase, QString(),
                                QStringLiteral("A conexão %1 do programa principal está fechada").arg(conexaoHost));
    }
    // Close what runs on the module's own connection, then use the host's as it is.
    {
        QSqlDatabase propria = QSqlDatabase::database(kConnectionName, false);
        propria.close();
    }
    // the host's session keeps its own connection options; the threads' clones of it (the
    // reading thread's among them) also get the station's link limit
    ConnectionRegistry::instance().registerAlias(
        db::kDataBase, conexaoHost, ConnectionRegistry::Ownership::Adopted,
        [this](QSqlDatabase &db, const QString &alias) { Database1AfterConnect(db, alias); },
        OpcoesConexao(QString(), FConfiguracao.limiteLigacao, FConfiguracao.opcoesSeguranca()));
    FConexaoAdotada = conexaoHost;

    // Worker threads' clones take the company the host's session has now.
    const int empresa = EmpresaAtual().toInt();
    std::lock_guard lock(FMutexEmpresa);
    if (empresa > 0)
        FEmpresaSessao = empresa;
    else
        FEmpresaSessao.reset();
    qCInfo(lcHost, "alias %s: host session %s adopted (company %d)", qUtf8Printable(db::kDataBase),
           qUtf8Printable(conexaoHost), empresa);
}

void TDataModule_Library::SetIdiomaAtivo(int idioma)
{
    ui::DefineIdioma(idioma);
}

int TDataModule_Library::IdiomaAtivo() const
{
    return ui::IdiomaAtivo();
}

} // namespace tavro
