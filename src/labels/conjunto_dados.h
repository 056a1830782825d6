#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <mutex>

namespace tavro::labels {

// A data set a label job refers to: a fixed statement with bound values whose rows are fetched
// when it is opened and kept until it is closed, with a current row (the first after opening).
//
// It runs its statement on the connection of the thread that opens it (aliases resolve per
// thread), and it hands rows out as values, so it may be read from any thread: the screen's data
// sets are reopened by the label job through calls on the main thread, and the extra parameters
// and internal labels of a job are read by the job's own thread. A caller with other data (a
// model of its own) may derive from it and override the virtual functions.
//
// Threads: any; FMutex guards the rows, the open flag and the current row.
class TConjuntoDados : public QObject {
    Q_OBJECT
public:
    explicit TConjuntoDados(QString sql = QString(), QString alias = QStringLiteral("Data_Base"),
                            QObject *parent = nullptr);

    // Values for the statement's named parameters (name with or without its colon).
    void DefineParametro(const QString &nome, const QVariant &valor);

    // Runs the statement and keeps its rows; raises db::DatabaseError when it fails (the data
    // set is then closed).
    virtual void Abre();
    virtual void Fecha();
    virtual bool Ativo() const;

    virtual int QuantidadeRegistros() const;
    // Value of a column (matched without regard to case) of a row; an invalid QVariant when the
    // row or the column does not exist.
    virtual QVariant Valor(int registro, const QString &campo) const;
    virtual QVariant ValorAtual(const QString &campo) const;
    // Makes the first row whose column equals the value (compared as text) the current one.
    virtual bool Localiza(const QString &campo, const QVariant &valor);

Q_SIGNALS:
    // Emitted (on the thread that reopened it) after the rows changed, so that a view can follow.
    void Reaberto();

private:
    QString FSql;
    QString FAlias;
    mutable std::mutex FMutex; // guards FParametros, FRegistros, FAtivo, FAtual
    QList<QPair<QString, QVariant>> FParametros;
    QList<QSqlRecord> FRegistros;
    bool FAtivo = false;
    int FAtual = -1;
};

} // namespace tavro::labels
