#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QByteArray;

namespace tavro {

// How a value is printed.
enum class ReportFormat { Text, Money, Integer, Number, Date, YesNo };

struct ReportColumn
{
    QString field;      // a column of the query's result
    QString caption;
    double width = 1;   // a share of the printable width
    ReportFormat format = ReportFormat::Text;
    bool alignRight = false;
};

// A figure printed in a footer line under one of the columns.
struct ReportCell
{
    enum class Aggregate {
        Sum,          // the field added up over the rows
        Count,        // the rows where the field has a value
        First,        // the field of the group's first row (a value the rows share)
        SumOfFirsts,  // the innermost group's first values added up (one per group)
    };
    int column = 0;
    Aggregate aggregate = Aggregate::Sum;
    QString field;
};

// One footer line: a text (with {placeholders}) and the figures under their columns. With
// `when`, the line is printed only where the group's first value of that field is not empty.
struct ReportLine
{
    QString text;
    QList<ReportCell> cells;
    QString when;
};

struct ReportGroup
{
    QString by;               // rows with the same value of this field form one group
    QString header;           // printed above the group
    QList<ReportLine> footer; // printed below it
};

// A table the report reads, at the position whose data file the caller sets.
struct ReportTable
{
    int position = 0;
    QString name;
};

// A report as a template file declares it. The file is JSON:
//   title, tables [{position, table}], query (one SELECT), sort [fields],
//   page {size: Letter|A4|Legal, orientation: Portrait|Landscape}, fontSize,
//   pageHeader / pageFooter {left, center, right}, columns [{field, caption, width, format, align}],
//   groups [{by, header, footer [{text, cells {column field: aggregate or {aggregate: field}}, when}]}],
//   summary [footer lines for the whole report].
// Texts may hold {title}, {catalogue}, {date}, {page}, {pages}, {count}, {groups}, and
// {Field} or {Field:format} for a field of the group's first row.
struct ReportTemplate
{
    QString title;
    QList<ReportTable> tables;
    QString query;
    QStringList sort;
    QString pageSize = QStringLiteral("Letter");
    bool landscape = false;
    double fontSize = 9;
    QString header[3];  // left, center, right
    QString footer[3];
    QList<ReportColumn> columns;
    QList<ReportGroup> groups;
    QList<ReportLine> summary;

    // Reads a template; a Failure names the file and says what is wrong with it.
    static ReportTemplate parse(const QByteArray &json, const QString &fileName);
    static ReportTemplate load(const QString &path);
};

// One thing printed on every label, placed in millimetres from the label's top left corner:
// a text (with {Field} or {Field:format} placeholders), or the barcode of a field.
struct LabelItem
{
    QString text;
    QString barcode;   // the field whose value the code carries
    double x = 0, y = 0, width = 10, height = 5;
    double fontSize = 8;
    bool bold = false;
    Qt::Alignment align = Qt::AlignLeft;
};

// A sheet of labels, in the same template files as the reports (with "labels" in place of
// "columns"):
//   title, page {size: Letter|A4} or {width, height} in mm (a roll: one label a page),
//   labels {across, down, width, height, left, top, gapAcross, gapDown} in mm,
//   items [{text | barcode, x, y, width, height, fontSize, bold, align}].
// The fields are those of the Products table.
struct LabelTemplate
{
    QString title;
    QString pageSize = QStringLiteral("Letter");   // or empty for pageWidth x pageHeight
    double pageWidth = 0, pageHeight = 0;           // mm, for a roll
    int across = 1, down = 1;
    double labelWidth = 50, labelHeight = 25, left = 0, top = 0, gapAcross = 0, gapDown = 0;
    QList<LabelItem> items;

    int perPage() const { return across * down; }
    // The Products fields its texts and codes name.
    QStringList fields() const;

    // Whether a template file is one of labels (it has "labels").
    static bool isLabels(const QByteArray &json);
    static LabelTemplate parse(const QByteArray &json, const QString &fileName);
    static LabelTemplate load(const QString &path);
};

ReportFormat reportFormatNamed(const QString &name, bool *ok);

} // namespace tavro
