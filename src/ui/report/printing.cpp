/*
 * Picks where a report is printed: a PDF in the folder named by the environment variable if that
 * is set, otherwise the system's default printer, otherwise a PDF in a private folder. The caller
 * tells the cases apart by the path, which is cleared for a real printer and filled for a file.
 */
#include "ui/report/printing.h"

#include "db/private_folder.h"

#include <QDateTime>
#include <QDir>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>

namespace tavro::ui::report {

std::unique_ptr<QPrinter> defaultPrinter(const QString &documentName, QString *pdfPath)
{
    QString folder = qEnvironmentVariable("TAVRO_REPORT_PDF_DIR");
    if (folder.isEmpty()) {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (!info.isNull()) {
            if (pdfPath)
                pdfPath->clear();
            return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        }
        // the station's own label folder: a shared folder could hold a link where the PDF goes
        folder = db::privateFolder(QStringLiteral("TAVRO"));
    } else {
        QDir().mkpath(folder);
    }
    QString name = documentName;
    // Runs of other characters, accented letters and slashes included, become one underscore:
    // "Lote: São 12" gives "Lote_S_o_12".
    name.replace(QRegularExpression(QStringLiteral("[^\\w-]+")), QStringLiteral("_"));
    const QString path = QDir(folder).filePath(
        QStringLiteral("%1_%2.pdf")
            .arg(name.isEmpty() ? QStringLiteral("relatorio") : name,
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmsszzz"))));
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    if (pdfPath)
        *pdfPath = path;
    return printer;
}

} // namespace tavro::ui::report
