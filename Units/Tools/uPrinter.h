#pragma once
// The printer the print window works with: one QPrinter for the program (the user's default printer,
// or what "Printer setup" chose), kept at the resolution the print layouts compute with, and the print
// jobs through which pages reach it. Tests install their own job sink and setup dialog. GUI thread.

#include "uPrintLayouts.h"

#include <QImage>
#include <QString>

#include <memory>

class QPrinter;
class QWidget;

// The resolution pages are composed at: a page bitmap at a driver's 600-1200 dpi would take
// hundreds of megabytes.
constexpr int PrinterResolution = 300;

// The program's printer, made on first use; a PDF printer when the system has none.
QPrinter& CurrentPrinter();
// The printable area in device pixels and the resolution of the printer.
TPrinterMetrics PrinterMetricsOf(const QPrinter& printer);
TPrinterMetrics CurrentPrinterMetrics();
// False for a PDF printer that has no file to write yet.
bool CanPrintTo(const QPrinter& printer);

// Where pages go: each job is one document holding the pages drawn between its start and its end.
class IPrintJobs {
public:
    virtual ~IPrintJobs() = default;
    // False when the job could not start (nothing is drawn then).
    virtual bool BeginJob(const QString& title) = 0;
    // The page at (0, 0) of the printable area; each page of a job on a sheet of its own.
    virtual void DrawPage(const QImage& page) = 0;
    virtual void EndJob() = 0;
};
// The page as a print job of its own through PrintJobs(); nothing for a null page.
void PrintPageAsJob(const QImage& page, const QString& title);
// Installs the sink (nullptr: the printer's own) and returns the one installed before.
std::shared_ptr<IPrintJobs> SetPrintJobs(std::shared_ptr<IPrintJobs> jobs);
IPrintJobs& PrintJobs();
// The sink on a QPrinter: one document per job.
std::unique_ptr<IPrintJobs> CreatePrinterJobs(QPrinter& printer);

// "Printer setup": the printer, paper and orientation. Blocking; true on OK.
class IPrinterSetupDialog {
public:
    virtual ~IPrinterSetupDialog() = default;
    virtual bool Execute(QPrinter& printer, QWidget* owner) = 0;
};
// Installs the dialog (nullptr: Qt's QPrintDialog) and returns the one installed before.
std::shared_ptr<IPrinterSetupDialog> SetPrinterSetupDialog(std::shared_ptr<IPrinterSetupDialog> dialog);
IPrinterSetupDialog& PrinterSetupDialog();

// The desktop's printer settings program as an argument list; empty when none is on PATH.
QStringList AddPrinterCommand();
