#pragma once

#include "reports/barcode.h"
#include "reports/pageddocument.h"
#include "reports/reporttemplate.h"

#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QStringList>
#include <QVariantList>
#include <vector>

namespace tavro {

// A run of labels: the products wanted (each as many times as asked), read once from the
// catalogue, laid out across and down the sheets from a chosen label of the first sheet.
class LabelDocument final : public PagedDocument
{
public:
    struct Wanted
    {
        qint64 pid = 0;
        int copies = 1;
    };
    // No run prints more labels than this (a thousand sheets of the biggest layout).
    static constexpr qint64 kMostLabels = 200000;

    LabelDocument(LabelTemplate sheet, QString templatePath);

    // Reads the wanted products from the catalogue. `startAt` (1-based) is the first unused
    // label of the first sheet. Returns false when `progress` stopped it; a Failure says what
    // is wrong (a field the catalogue lacks, too many labels).
    bool prepare(const QString &cataloguePath, const QList<Wanted> &wanted, int startAt, const Progress &progress = {});

    QString title() const override { return m_sheet.title; }
    QString cataloguePath() const override { return m_cataloguePath; }
    int pageCount() const override;
    qint64 rowCount() const override { return m_labels; }
    QString rowsName() const override { return QStringLiteral("labels"); }
    QPageLayout pageLayout() const override;
    void paintPage(QPainter &painter, int page) const override;

    const LabelTemplate &sheet() const { return m_sheet; }
    // What the user should be told once about the run: products not found, codes printed as
    // Code 128 instead of the retail code their number looks like, labels without a code.
    QStringList notes() const { return m_notes; }
    // Where label `n` (0-based, counting the unused ones before startAt) sits on its page, in mm.
    QRectF labelBox(int n) const;

private:
    struct Label
    {
        QVariantList values;   // by the template's fields
        Barcode code;
    };
    void paintLabel(QPainter &painter, const Label &label, const QRectF &box, double dotsPerMm, const QList<QFont> &fonts,
                    const QList<QFontMetricsF> &metrics) const;

    LabelTemplate m_sheet;
    QString m_templatePath;
    QString m_cataloguePath;
    QStringList m_fields;
    int m_barcodeField = -1;
    QList<Label> m_products;        // one a product, in the order wanted
    std::vector<qint64> m_before;   // labels before each product's first
    qint64 m_labels = 0;
    int m_skip = 0;                 // unused labels of the first sheet
    QStringList m_notes;
};

} // namespace tavro
