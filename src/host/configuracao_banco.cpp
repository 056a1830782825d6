#include "host/configuracao_banco.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <stdexcept>

namespace tavro {

namespace {

QString caminhoConfiguracao()
{
    const QString explicito = qEnvironmentVariable("TAVRO_SETTINGS");
    if (!explicito.isEmpty())
        return explicito;
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/tavro/producao.conf");
}

} // namespace

ConfiguracaoBanco ConfiguracaoBanco::carrega()
{
    ConfiguracaoBanco c;
    c.arquivo = caminhoConfiguracao();

    const QFileInfo info(c.arquivo);
    if (info.exists()) {
        QSettings s(c.arquivo, QSettings::IniFormat);
        s.beginGroup(QStringLiteral("database"));
        c.serverName = s.value(QStringLiteral("server_name")).toString().trimmed();
        c.databaseName = s.value(QStringLiteral("database")).toString().trimmed();
        c.userName = s.value(QStringLiteral("user_name")).toString().trimmed();
        c.password = s.value(QStringLiteral("password")).toString();
        c.rolePassword = s.value(QStringLiteral("role_password")).toString();
        s.endGroup();

        const bool guardaSegredo = !c.password.isEmpty() || !c.rolePassword.isEmpty();
        const auto outros = QFileDevice::ReadGroup | QFileDevice::ReadOther
            | QFileDevice::WriteGroup | QFileDevice::WriteOther;
        if (guardaSegredo && (info.permissions() & outros))
            throw std::runtime_error(
                QStringLiteral("O arquivo de configuração %1 guarda senhas e pode ser lido por outros "
                               "usuários; restrinja-o ao dono (chmod 600).")
                    .arg(c.arquivo)
                    .toStdString());
    }

    const QString senhaAmbiente = qEnvironmentVariable("TAVRO_ROLE_PASSWORD");
    if (!senhaAmbiente.isEmpty())
        c.rolePassword = senhaAmbiente;
    return c;
}

QString ArquivoSomErroConfigurado()
{
    const QString ambiente = qEnvironmentVariable("TAVRO_ERROR_SOUND");
    if (!ambiente.isEmpty())
        return ambiente;
    const QString arquivo = caminhoConfiguracao();
    if (!QFileInfo::exists(arquivo))
        return QString();
    QSettings s(arquivo, QSettings::IniFormat);
    return s.value(QStringLiteral("station/error_sound")).toString().trimmed();
}

} // namespace tavro
