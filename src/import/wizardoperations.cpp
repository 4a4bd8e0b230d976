// The wizard's other operations on the catalogue: Delete All of what the search found, pictures
// from a folder, and a new picture path; with the working screen they share.

#include "import/importwizard.h"
#include "import/importwizard_p.h"

#include "base/appvalues.h"
#include "base/errors.h"
#include "base/widgets/hourglass.h"
#include "base/widgets/prompts.h"
#include "base/widgets/waitfor.h"
#include "data/bulkupdate.h"
#include "data/connection.h"
#include "data/values.h"
#include "forms/bulkchange.h"
#include "import/clipview.h"
#include "import/pictureimport.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace tavro {

using namespace wizard;

void ImportWizard::showWorking(int total)
{
    // The frames and the two command buttons are hidden, which leaves Command2 (Cancel) beside the
    // animation and progress bar.
    setShown({Frame1, Frame2, Frame3, Frame4, Command1, Command4}, false);
    Animation1->show();
    Animation1->play();
    // The maximum is at least 1, so with nothing to do the bar is a plain empty bar and not Qt's
    // busy indicator, which a 0 to 0 range would give.
    ProgressBar1->setRange(0, std::max(total, 1));
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    yieldToEvents();
}

// The end of every operation: its last line (the totals) stays until the user presses Close,
// the only button left.
void ImportWizard::endOperation(const QString &lastLine)
{
    // A QPointer is needed because yieldToEvents and waitUntil run the event loop, and the window
    // may be closed and deleted during them.
    const QPointer<ImportWizard> self(this);
    // Its last batch is committed: the change is finished now, not when Close is pressed on
    // this screen (a program stopped here did not stop in the middle of it).
    m_change.reset();
    ProgressBar1->hide();
    stopClip();
    Command2->setText(QStringLiteral("Close"));
    setShown({Command1, Command3, Command4, Label2}, false);
    Label1->setText(lastLine);
    Label1->show();
    m_sourceKind = TextFile;
    m_ok = false;
    m_cancel = false;
    // The short window grows to show the values that were refused.
    if (!m_tall)
        setTall(false);
    yieldToEvents();
    if (!self)
        return;
    m_waiting = true;
    // Blocks until the window is gone or m_cancel is set. The lambda captures self by reference so
    // it notices if the window is deleted, and m_waiting is cleared only if the window still
    // exists.
    waitUntil([&] { return !self || self->m_cancel; }, this);
    if (self)
        m_waiting = false;
}

// Works through rows in small batches with the counter shown, until done or the user presses
// Cancel (which stops after the batch under way). Returns how many rows were done, or -1 when
// the window is gone.
int ImportWizard::inBatches(const QVector<qint64> &rows, BulkUpdate &update, const std::function<void(const QVector<qint64> &)> &batch,
                       const std::function<QString(int)> &counterLine, Trap &trap)
{
    const QPointer<ImportWizard> self(this);
    int done = 0;
    trap([&] {
        // Rows go to BulkUpdate::inParts in parts of 100. Each part runs inside its own trap call,
        // nested inside the trap around the whole run.
        done = update.inParts(rows, 100, [&](const QVector<qint64> &part) { trap([&] { batch(part); }); }, [&](int n) {
            // After each part the change record, the counter text and the bar all get the count n,
            // then events are handled so a Cancel press can be seen.
            if (m_change)
                m_change->progress(n, rows.size());
            Label1->setText(counterLine(n));
            ProgressBar1->setValue(n);
            yieldToEvents();
            if (!self)
                return false;
            // m_ok set during the run means the user asked to stop; it is cleared so the next
            // operation starts fresh, and returning false stops before the next part.
            if (m_ok) {
                m_ok = false;
                return false;
            }
            return true;
        });
    });
    return self ? done : -1;
}

void ImportWizard::deleteFoundProducts()
{
    Trap trap(procedure(logged::deleteFoundProducts));
    const QPointer<ImportWizard> self(this);
    m_ok = false;
    Command2->setText(QStringLiteral("Cancel"));
    std::optional<BulkUpdate> update;
    QVector<qint64> rows;
    // When the catalogue is not ready, update is never created and the operation ends with a total
    // of zero. When finding the rows fails, the user is told why and update is dropped, with the
    // same result.
    if (catalogueReady(trap)
        && !trap([&] {
               update.emplace(*m_data1, QStringLiteral("Products"));
               // With a search under way, only what it found: the products its window shows.
               rows = update->keys(productsOfSearch(m_shownSearch, *m_data1));
           })) {
        m_values.prompts->message(this, QStringLiteral("The products to delete could not be found: %1").arg(trap.lastDescription()),
                                  Prompts::OkOnly | Prompts::Critical);
        update.reset();
    }
    if (!self)
        return;
    setWindowTitle(QStringLiteral("Deleting Records!"));
    // startChange is called only when there is something to delete; if it is refused, dropping
    // update makes the rest report zero deleted.
    if (update && !rows.isEmpty() && !startChange(QStringLiteral("Delete All")))
        update.reset();
    if (!self)
        return;
    showWorking(int(rows.size()));
    if (!self)
        return;
    int deleted = 0;
    if (update) {
        deleted = inBatches(rows, *update, [&](const QVector<qint64> &part) { update->remove(part); },
                            [](int n) { return QStringLiteral("Deleting Records... %1     Please Wait!").arg(n); }, trap);
        if (deleted < 0)
            return;
    }
    endOperation(QStringLiteral("Deleted A Total Of  %1  Records").arg(deleted));
}

void ImportWizard::importPictureFolder()
{
    Trap trap(procedure(logged::importPictureFolder));
    const QPointer<ImportWizard> self(this);
    Command2->setText(QStringLiteral("Cancel"));
    setWindowTitle(QStringLiteral("Getting Information From A Folder"));
    m_ok = false;
    const QString chosen = m_values.prompts->openFileName(
        this, QStringLiteral("Open"), m_values.programFolder,
        QStringLiteral("Jpeg Pictures (*.jpg);;Gif Pictures (*.gif);;Bitmap Pictures (*.bmp);;All Files (*)"));
    if (!self)
        return;
    int looked = 0;
    std::optional<PictureFolderImport> run;
    if (!chosen.isEmpty() && catalogueReady(trap)) {
        const QString fileName = fileNameOf(chosen);
        const QString folder = QFileInfo(chosen).absolutePath();
        const QString note = m_values.prompts->input(this, QStringLiteral("Would You Like To Put A Note For This?"), QStringLiteral("Want A Note?"),
                                                     Values::formatShortDate(QDate::currentDate()) + QStringLiteral(" Updated From Folder: ")
                                                         + QDir::toNativeSeparators(folder));
        if (!self)
            return;
        // Files are listed in name order and matched against a pattern built from the chosen
        // file's name, so the choice of file decides both the folder and which files are taken.
        QStringList files = QDir(folder).entryList({PictureFolderImport::pattern(fileName)}, QDir::Files, QDir::Name);
        // A refused startChange empties the list, so the loop does nothing and the totals stay at
        // zero.
        if (!files.isEmpty() && !startChange(QStringLiteral("All Items In A Folder")))
            files.clear();
        if (!self)
            return;
        showWorking(int(files.size()));
        if (!self)
            return;
        run.emplace(*m_data1, folder, PictureFolderImport::productName(fileName), note);
        QElapsedTimer sinceShown, sinceCommit;
        sinceShown.start();
        sinceCommit.start();
        auto show = [&] {
            if (m_change)
                m_change->progress(looked, files.size());
            ProgressBar1->setValue(looked);
            Label1->setText(QStringLiteral("Searching: %1 of %2  Found New: %3  Edited: %4")
                                .arg(looked).arg(files.size()).arg(run->added()).arg(run->edited()));
            yieldToEvents();
        };
        for (const QString &file : files) {
            trap([&] { run->importFile(file); });
            ++looked;
            // Commits and screen updates are timed, not counted, so a folder of many small files
            // is not committed or repainted after every file.
            if (sinceCommit.elapsed() >= BulkUpdate::kCommitMs) {
                trap([&] { run->commit(); });
                sinceCommit.restart();
            }
            if (sinceShown.elapsed() >= kYieldMs) {
                show();
                if (!self)
                    return;
                sinceShown.restart();
            }
            // Cancel is checked after every file, so it takes effect one file after it is pressed,
            // whatever the display timer says.
            if (m_ok) {
                m_ok = false;
                break;
            }
        }
        // This commits whatever the last timed commit left behind, including what was done before
        // a Cancel, and the final show() brings the counts up to date.
        trap([&] { run->commit(); });
        show();
        if (!self)
            return;
    }
    // If no file was chosen or the catalogue was not ready, run was never made, so the totals read
    // as zero.
    endOperation(QStringLiteral("Searched: %1   Found New: %2  Edited: %3")
                     .arg(looked).arg(run ? run->added() : 0).arg(run ? run->edited() : 0));
}

void ImportWizard::changePicturePaths()
{
    Trap trap(procedure(logged::changePicturePaths));
    const QPointer<ImportWizard> self(this);
    Command2->setText(QStringLiteral("Cancel"));
    setWindowTitle(QStringLiteral("Changing Pictures Path"));
    m_ok = false;
    Prompts &ask = *m_values.prompts;
    QString base, extension;
    const bool internet = ask.message(this, QStringLiteral("Want ALL Pictures To Come From An Internet Site?"),
                                      Prompts::YesNo | Prompts::Question) == Prompts::Yes;
    if (!self)
        return;
    if (internet) {
        base = ask.input(this, QStringLiteral("Enter The Internet Address,") + kCrLf + QStringLiteral("Include The 'HTTP://' or 'FTP://' Before The Address"),
                         QStringLiteral("Choose Internet Address"), QStringLiteral("http://"));
        // The extension is asked again until it is .jpg, .gif or .bmp in any case. An empty
        // extension or an empty address leaves the operation before anything changes.
        while (self) {
            extension = ask.input(this, QStringLiteral("Choose File Type '.jpg','.gif' or '.bmp' (Include The Period Before It!)") + kCrLf
                                            + QStringLiteral("Be Sure To Type It Like One Of These!"),
                                  QStringLiteral("Choose File Type"), QStringLiteral(".jpg"));
            // Nothing typed ends it here, with nothing changed.
            if (extension.isEmpty() || base.isEmpty())
                return;
            const QString upper = extension.toUpper();
            if (upper == QStringLiteral(".JPG") || upper == QStringLiteral(".GIF") || upper == QStringLiteral(".BMP"))
                break;
            ask.message(this, QStringLiteral("That Is NOT A Valid Extention, Try Again?"), Prompts::OkOnly | Prompts::Critical);
        }
        if (!self)
            return;
        // Only one trailing slash is taken off the address.
        if (base.endsWith(QLatin1Char('/')))
            base.chop(1);
    } else {
        const QString chosen = ask.openFileName(this, QStringLiteral("Open"), m_values.programFolder,
                                                QStringLiteral("Jpeg Pictures (*.jpg);;Gif Pictures (*.gif);;Bitmap Pictures (*.bmp);;All Files (*)"));
        if (!self)
            return;
        if (!chosen.isEmpty()) {
            base = QFileInfo(chosen).absolutePath();
            // The extension is the last four characters of the chosen name, so C:/pics/a.jpg gives
            // the folder C:/pics and the extension .jpg.
            extension = chosen.right(4);
        }
    }
    int changed = 0;
    if (!base.isEmpty() && catalogueReady(trap)) {
        const QString note = ask.input(this, QStringLiteral("Would You Like To Put A Note For This?"), QStringLiteral("Want A Note?"),
                                       Values::formatShortDate(QDate::currentDate()) + QStringLiteral(" Updated Picture Path"));
        if (!self)
            return;
        std::optional<BulkUpdate> update;
        QVector<qint64> rows;
        trap([&] {
            update.emplace(*m_data1, QStringLiteral("Products"));
            // Keys are taken with a default SqlCondition, not with the search as Delete All uses.
            // If this trap fails, update or rows stay empty and the total shown is zero.
            rows = update->keys(SqlCondition());
        });
        QList<ColumnChange> changes;
        ColumnChange path;
        path.kind = ColumnChange::Kind::PicturePath;
        path.column = QStringLiteral("Picture");
        // A web address keeps its forward slashes, while a local folder gets the platform's own
        // separators.
        path.value = internet ? base : QDir::toNativeSeparators(base);
        path.extension = extension;
        changes.append(path);
        // A note is added to the Notes column only when the user left text in the prompt; an empty
        // answer changes the paths alone.
        if (!note.isEmpty()) {
            ColumnChange line;
            line.kind = ColumnChange::Kind::AppendNote;
            line.column = QStringLiteral("Notes");
            line.value = note;
            changes.append(line);
        }
        if (update && !rows.isEmpty() && !startChange(QStringLiteral("Change Picture Paths")))
            update.reset();
        if (!self)
            return;
        showWorking(int(rows.size()));
        if (!self)
            return;
        if (update) {
            changed = inBatches(rows, *update, [&](const QVector<qint64> &part) { update->apply(part, changes); },
                                [](int n) { return QStringLiteral("Changing Paths For: %1 Records").arg(n); }, trap);
            if (changed < 0)
                return;
        }
    }
    endOperation(QStringLiteral("Total Records Changed Was: %1").arg(changed));
}

} // namespace tavro
