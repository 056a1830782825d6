#pragma once

// A database suite of label jobs: a fresh copy of the demo plant, the station's data module, the
// demo workstation's name, and helpers that write test layouts as the administrator.

#include "label_test_support.h"
#include "host/datamodule_library.h"
#include "labels/gera_etiqueta.h"
#include "labels/impressora.h"
#include "support/test_database.h"

#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tavro::test {

class LabelDatabaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Label files of this suite go to a temporary folder of its own.
        temporaria = new QTemporaryDir();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(temporaria->path()));
        qputenv("ClientName", "DEMO01");
        db = new TestDatabase();
        dm = new TDataModule_Library();
        dm->Database1();
    }
    static void TearDownTestSuite()
    {
        delete dm;
        delete db;
        dm = nullptr;
        db = nullptr;
        qunsetenv("XDG_RUNTIME_DIR");
        delete temporaria;
        temporaria = nullptr;
    }

    void SetUp() override
    {
        // A printer that does not answer fails after this; long enough for a loaded machine.
        labels::DefineTempoLimiteImpressora(std::chrono::seconds(3));
        capture = std::make_unique<LabelScreenCapture>();
    }
    void TearDown() override
    {
        capture.reset();
        labels::DefineTempoLimiteImpressora(std::chrono::seconds(5));
        qputenv("ClientName", "DEMO01");
    }

    // A layout row; templates only for ZPL template layouts (novo = 1).
    static void layout(int id, const QString &sql, int ativo = 1, int novo = 0, const QString &zpl203 = QString(),
                       const QString &zpl300 = QString(), const QString &zpl600 = QString())
    {
        db->exec(QStringLiteral("DELETE FROM tavro_ven.layout_exp_campo WHERE id_layout_exp_registro IN "
                                "(SELECT id_layout_exp_registro FROM tavro_ven.layout_exp_registro WHERE id_layout_exp = ?)"),
                 {id});
        db->exec(QStringLiteral("DELETE FROM tavro_ven.layout_exp_registro WHERE id_layout_exp = ?"), {id});
        db->exec(QStringLiteral("DELETE FROM tavro_ven.layout_exp WHERE id_layout_exp = ?"), {id});
        db->exec(QStringLiteral("INSERT INTO tavro_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout, "
                                "layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                 {id, QStringLiteral("Layout de teste %1").arg(id), sql, ativo, novo, nullable(zpl203),
                  nullable(zpl300), nullable(zpl600)});
    }

    // A register of a field-definition layout (its id is layout * 100 + order).
    static int registro(int layoutId, int ordem, int fixo)
    {
        const int id = layoutId * 100 + ordem;
        db->exec(QStringLiteral("INSERT INTO tavro_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, "
                                "ordem, fixo) VALUES (?, ?, ?, ?)"),
                 {id, layoutId, ordem, fixo});
        return id;
    }

    // A field of a register; `tamanho` 0 means none.
    static void campo(int registroId, int ordem, const QString &tipo, const QString &conteudo,
                      const QString &formato = QString(), int tamanho = 0, int elimina = 0)
    {
        db->exec(QStringLiteral("INSERT INTO tavro_ven.layout_exp_campo (id_layout_exp_campo, id_layout_exp_registro, "
                                "ordem, nome, tipo, conteudo, formato, tamanho, elimina_espaco_vazio) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {registroId * 100 + ordem, registroId, ordem, QStringLiteral("campo%1").arg(ordem), tipo, conteudo,
                  nullable(formato), tamanho == 0 ? QVariant(QMetaType::fromType<int>()) : QVariant(tamanho), elimina});
    }

    // A job that prints one label to `porta` with the layout.
    static labels::TEtiqueta job(double layoutId, const QString &porta, const QString &numeroCaixa = QStringLiteral("CX1"))
    {
        labels::TEtiqueta e;
        e.imprimeTesteira = true;
        e.idLayoutImpressao = layoutId;
        e.portaImpressora = porta;
        e.qtdEtiquetas = 1;
        e.numeroCaixa = numeroCaixa;
        e.idLinhaProducao = 1;
        return e;
    }

    // Runs a job to its end with the event loop going; fails the test when it never ends.
    static std::shared_ptr<labels::TConclusaoEtiqueta> run(const labels::TEtiqueta &e, bool interna = false)
    {
        auto conclusao = labels::TGeraEtiquetaTesteira::CriarEtq(e, interna);
        EXPECT_TRUE(conclusao->AguardaComEventos(std::chrono::seconds(120))) << "the label job never ended";
        return conclusao;
    }

    static QVariant nullable(const QString &text)
    {
        return text.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
    }

    static TestDatabase *db;
    static TDataModule_Library *dm;
    static QTemporaryDir *temporaria;
    std::unique_ptr<LabelScreenCapture> capture;
};

inline TestDatabase *LabelDatabaseTest::db = nullptr;
inline TDataModule_Library *LabelDatabaseTest::dm = nullptr;
inline QTemporaryDir *LabelDatabaseTest::temporaria = nullptr;

} // namespace tavro::test
