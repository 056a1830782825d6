#pragma once

#include "host/configuracao_banco.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

class QThread;
class QTranslator;

namespace tavro {

// Owns the library's database connection (alias "Data_Base"), its parameter list, the
// interface language and the grid suite's translation texts.
//
// Normally the host hands over its own open session; only when none was handed over does the
// module connect by itself, and then puts the session into the state of the host's sessions:
// application role enabled, language settings, current company. Worker threads get clones of
// the connection with the same steps applied (see db::ConnectionRegistry).
//
// Adopting the host's session (AdotaSessao) binds the alias to the host's open QtSql connection:
// it is used as it is, never opened, set up or closed here; worker threads still get clones of
// it with the session steps applied, for the company the host's session had.
//
// Threads: created, used and destroyed on the UI thread; the session steps also run on worker
// threads when their clone opens.
class TDataModule_Library : public QObject {
    Q_OBJECT
public:
    static inline const QString kConnectionName = QStringLiteral("tavro_Data_Base");
    static inline const QString kTraducaoArquivo = QStringLiteral("traducaodevexpress.ini");

    // DataModuleCreate. `pastaExecutavel`: folder of the host executable, where the translation
    // file is looked for (default: the running program's folder). Raises when the translation
    // file exists but cannot be read, or the settings file is unsafe.
    explicit TDataModule_Library(const QString &pastaExecutavel = QString(), QObject *parent = nullptr);
    ~TDataModule_Library() override;

    TDataModule_Library(const TDataModule_Library &) = delete;
    TDataModule_Library &operator=(const TDataModule_Library &) = delete;

    // The connection the UI thread uses; opens the module's own connection on first use.
    QSqlDatabase Database1();

    // The parameter list ("NAME=value" lines). Replacing it takes effect at the next own connect.
    QStringList Params() const;
    void SetParams(const QStringList &params);
    // Value of one parameter, name matched without regard to case; empty when absent.
    QString Parametro(const QString &nome) const;

    // Makes the given company the session's current company.
    void SetEmpresa(double codigoEmpresa);

    // Binds alias "Data_Base" to the host's open connection (a QtSql connection name) without
    // the after-connect steps, closing the module's own connection. Raises when the connection
    // does not exist or is closed; nothing changes then.
    void AdotaSessao(const QString &conexaoHost);
    // The adopted connection's name; empty while the module uses a connection of its own.
    QString ConexaoAdotada() const { return FConexaoAdotada; }

    // The interface language (ui/idioma.h): 1 Portuguese (the program's own texts), 2 Spanish,
    // 3 English; any other number means 1. The screen may change it later; this reads the one
    // active now.
    int IdiomaAtivo() const;
    void SetIdiomaAtivo(int idioma);

    // The translation file's language, when one was loaded, replaces the built-in texts of the
    // widget toolkit (its own contexts: QLineEdit's menu, the standard buttons, ...) for the
    // application's life; an entry's name is the toolkit's text, its value the translation.
    // The program's own screen texts come from the language (SetIdiomaAtivo), not from here.
    bool LocalizadorAtivo() const { return FLocalizadorAtivo; }
    // Translated text of the grid suite for a name; empty when none is loaded or listed.
    QString TraducaoComponente(const QString &nome) const { return FTraducoes.value(nome); }

private:
    void DataModuleCreate(const QString &pastaExecutavel);
    void Database1AfterConnect(QSqlDatabase &db, const QString &alias);
    void configuraConexaoPropria();
    double empresaPadrao() const;

    ConfiguracaoBanco FConfiguracao;
    QStringList FParams;
    bool FLocalizadorAtivo = false;
    QHash<QString, QString> FTraducoes;
    QThread *FThreadPrincipal = nullptr;
    QString FConexaoAdotada;
    std::unique_ptr<QTranslator> FLocalizador; // the translation file's texts, while loaded

    // Guards FEmpresaSessao: written on the UI thread, read by worker threads opening clones.
    mutable std::mutex FMutexEmpresa;
    std::optional<double> FEmpresaSessao; // company of the UI thread's session, once known
};

// The library-wide data module, set by the start routine and cleared by the exit routine.
extern TDataModule_Library *DataModule_Library;

} // namespace tavro
