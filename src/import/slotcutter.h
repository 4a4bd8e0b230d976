#pragma once

#include "import/textlines.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tavro {

// Cutting supplier lines into numbered slots. A record's slots and the sample the user matches
// fields on are cut by the same rule, so slot n of the sample is slot n of every record.
namespace SlotCutter {

// The marker for "one field per line" (the lines-per-item reading).
inline const QString kSeparateLines = QStringLiteral("nl");
// The most slots a record has.
constexpr int kMaxSlots = 101;

// The first record's text from the line `start` of the preview: one line, or more while a
// double quote is left open (a quoted field with line breaks), joined by line feeds.
QString firstRecordText(const QStringList &preview, qsizetype start);

// The dividers the records from line `start` of the preview seem to use, the likeliest first:
// counted outside quoted fields, over the first records, a divider that every record holds
// as often as the first one does is preferred over one that comes and goes (commas in
// descriptions). Empty when no divider fits; two or more when the records fit more than one.
QStringList proposeSeparators(const QStringList &preview, qsizetype start);
// Whether fields divided this way may be quoted (commas, tabs, semicolons, bars).
bool quotesFields(const QString &separator);
// How a divider is called in the wizard ("Semicolons").
QString separatorName(const QString &separator);

// A line cut at every separator, fields counted from 0, nothing quoted. With two spaces as
// separator, runs of spaces divide once: the empty pieces between them are dropped, and the
// piece after keeps one leading space. A typed separator of two characters is removed whole.
QStringList cutLine(const QString &line, const QString &separator);
// The same into `pieces`, whose memory is reused from line to line.
void cutLine(const QString &line, const QString &separator, QStringList &pieces);

// Spreadsheet-style cutting for comma- and tab-divided files: a field that starts with a
// double quote runs to the closing quote and may hold the divider and doubled quotes. Returns
// false while the line ends inside a quoted field (the caller adds the next line).
bool cutQuoted(const QString &text, QChar separator, QStringList &pieces);

} // namespace SlotCutter

// Where the merge gets its records: a text file, a table of another database.
class RecordSource
{
public:
    virtual ~RecordSource() = default;
    // The next record's slots; End when there are no more, another status when reading failed.
    virtual TextLines::Status next(QStringList &pieces) = 0;
    // Where the last record came from (a file line or a row number, 1-based).
    virtual qint64 recordLine() const = 0;
    virtual QString errorText() const = 0;
    // How far the reading has got, in thousandths (-1 when unknown).
    virtual int progress() const { return -1; }
    // After Unclosed: the line where the quote opened is read next as plain text (the quote
    // taken as a character), and the reading goes on after it. False when the source cannot.
    virtual bool readOpenedLineAsText() { return false; }
    // The cells of the last record that held an error instead of a value (a spreadsheet's
    // #N/A): (slot, the error as shown). They arrive empty; the merge names them.
    virtual QList<QPair<int, QString>> cellErrors() const { return {}; }
};

// Reads one record after another from a text file: one line cut into slots, a quoted field
// running over several lines, or (separate lines) a fixed number of lines, one slot each.
class RecordReader : public RecordSource
{
public:
    RecordReader(TextLines &lines, const QString &separator, int linesPerItem, bool quoted);
    TextLines::Status next(QStringList &pieces) override;
    // The file line the last record started on (1-based).
    qint64 recordLine() const override { return m_recordLine; }
    QString errorText() const override { return m_error.isEmpty() ? m_lines.errorText() : m_error; }
    int progress() const override { return m_lines.size() > 0 ? int(m_lines.position() * 1000 / m_lines.size()) : -1; }
    bool readOpenedLineAsText() override;

private:
    TextLines::Status nextQuoted(const QString &first, QStringList &pieces);

    TextLines &m_lines;
    QString m_separator;
    int m_linesPerItem;
    bool m_quoted;
    qint64 m_recordLine = 0;
    QString m_error;
    // Where a quote was left open: its line, and the place after it to go on from.
    QString m_openedLine;
    TextLines::Mark m_afterOpened;
    bool m_plainNext = false;
};

} // namespace tavro
