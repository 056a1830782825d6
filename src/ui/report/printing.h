#pragma once

#include <QString>

#include <memory>

class QPrinter;

namespace tavro::ui::report {

// The printer a report goes to when it is printed straight away: the system's default printer,
// or a PDF file when there is none (in the station's own label folder, db/private_folder.h, or
// in the folder TAVRO_REPORT_PDF_DIR names, as on machines without printers and in tests).
// `pdfPath` receives the file's path in that case.
std::unique_ptr<QPrinter> defaultPrinter(const QString &documentName, QString *pdfPath);

} // namespace tavro::ui::report
