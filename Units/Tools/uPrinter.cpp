/*
 * Keeps one QPrinter for the program and carries composed pages to it as print jobs.
 * CurrentPrinter makes the printer, PrinterMetricsOf measures it for the layouts, and
 * PrintPageAsJob sends a finished page through the sink PrintJobs returns: the installed one, else
 * one that draws on the current printer. A job has to run as BeginJob, DrawPage for its pages,
 * then EndJob. The installed sink and setup dialog are shared state behind ServicesLock.
 */
#include "uPrinter.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>

#include <mutex>

namespace {

class TPrinterJobs : public IPrintJobs {
public:
    explicit TPrinterJobs(QPrinter& printer) : FPrinter(printer) {}
    bool BeginJob(const QString& title) override {
        FPrinter.setDocName(title);
        FPainter = std::make_unique<QPainter>();
        // A second job on the same sink must not start with newPage, which would leave a blank
        // first sheet.
        FPages = 0;
        if (!FPainter->begin(&FPrinter)) {
            FPainter.reset();
            return false;
        }
        return true;
    }
    void DrawPage(const QImage& page) override {
        if (!FPainter)
            return;
        // Every page after the first goes on a sheet of its own, not over the one before.
        if (FPages > 0 && !FPrinter.newPage())
            return;
        FPainter->drawImage(QPoint(0, 0), page);
        ++FPages;
    }
    // Ending the painter closes the document; after a failed BeginJob there is no painter and
    // nothing happens.
    void EndJob() override {
        if (FPainter)
            FPainter->end();
        FPainter.reset();
    }

private:
    QPrinter& FPrinter;
    std::unique_ptr<QPainter> FPainter;
    int FPages = 0;
};

class TQtPrinterSetupDialog : public IPrinterSetupDialog {
public:
    bool Execute(QPrinter& printer, QWidget* owner) override {
        QPrintDialog dialog(&printer, owner);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
        const bool accepted = dialog.exec() == QDialog::Accepted;
        // The dialog may pick a driver resolution; pages are composed at ours.
        printer.setResolution(PrinterResolution);
        return accepted;
    }
};

std::mutex ServicesLock;
std::shared_ptr<IPrintJobs> InstalledJobs;
std::shared_ptr<IPrinterSetupDialog> InstalledSetup;

} // namespace

// The printer is never deleted, so no QPrinter destructor runs at exit when the application object
// may be gone, and references to it stay valid.
QPrinter& CurrentPrinter() {
    static QPrinter* printer = [] {
        auto* made = new QPrinter(QPrinter::HighResolution);
        made->setResolution(PrinterResolution);
        return made;
    }();
    return *printer;
}

TPrinterMetrics PrinterMetricsOf(const QPrinter& printer) {
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    TPrinterMetrics metrics;
    // Whole pixels for the layouts: a printable width of 200 mm at 300 dpi is 2362.2 and becomes
    // 2362.
    metrics.PageWidth = qRound(page.width());
    metrics.PageHeight = qRound(page.height());
    metrics.DpiX = printer.logicalDpiX();
    metrics.DpiY = printer.logicalDpiY();
    return metrics;
}

TPrinterMetrics CurrentPrinterMetrics() {
    return PrinterMetricsOf(CurrentPrinter());
}

bool CanPrintTo(const QPrinter& printer) {
    return printer.outputFormat() != QPrinter::PdfFormat || !printer.outputFileName().isEmpty();
}

std::unique_ptr<IPrintJobs> CreatePrinterJobs(QPrinter& printer) {
    return std::make_unique<TPrinterJobs>(printer);
}

std::shared_ptr<IPrintJobs> SetPrintJobs(std::shared_ptr<IPrintJobs> jobs) {
    std::lock_guard lock(ServicesLock);
    std::swap(InstalledJobs, jobs);
    return jobs;
}

// The reference does not own the sink, so an installed one must stay installed while a caller uses
// it.
IPrintJobs& PrintJobs() {
    {
        std::lock_guard lock(ServicesLock);
        if (InstalledJobs)
            return *InstalledJobs;
    }
    static TPrinterJobs printerJobs(CurrentPrinter());
    return printerJobs;
}

void PrintPageAsJob(const QImage& page, const QString& title) {
    IPrintJobs& jobs = PrintJobs();
    if (page.isNull() || !jobs.BeginJob(title))
        return;
    jobs.DrawPage(page);
    jobs.EndJob();
}

std::shared_ptr<IPrinterSetupDialog> SetPrinterSetupDialog(std::shared_ptr<IPrinterSetupDialog> dialog) {
    std::lock_guard lock(ServicesLock);
    std::swap(InstalledSetup, dialog);
    return dialog;
}

IPrinterSetupDialog& PrinterSetupDialog() {
    {
        std::lock_guard lock(ServicesLock);
        if (InstalledSetup)
            return *InstalledSetup;
    }
    static TQtPrinterSetupDialog dialog;
    return dialog;
}

// The first program found wins, so the order of the two searches is the order of preference.
QStringList AddPrinterCommand() {
    const QString configPrinter = QStandardPaths::findExecutable(QStringLiteral("system-config-printer"));
    if (!configPrinter.isEmpty())
        return {configPrinter};
    const QString gnome = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    if (!gnome.isEmpty())
        return {gnome, QStringLiteral("printers")};
    return {};
}
